#include "conversation/chunk_scan.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zirvanta::conversation {

namespace {

constexpr int kMaxDepth = 64;

// The bytes a string holds as they are: ASCII that is not a control, a quote or a backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Where a value stands, as far as the two wanted members are concerned.
enum class Where { kOther, kRoot, kRootError, kChoices, kFirstChoice, kDelta, kContent };

class Scanner {
 public:
  Scanner(std::string_view text, ChunkFields& fields) : text_(text), fields_(fields) {}

  ChunkScan run() {
    skip_space();
    if (!value(Where::kRoot, 0)) return too_deep_ ? ChunkScan::kTooDeep : ChunkScan::kNotJson;
    skip_space();
    return at_ == text_.size() ? ChunkScan::kFields : ChunkScan::kNotJson;
  }

 private:
  bool value(Where where, int depth) {
    if (depth > kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    if (where == Where::kChoices || where == Where::kFirstChoice || where == Where::kDelta || where == Where::kContent)
      fields_.content.reset();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (where == Where::kRootError) fields_.has_error = c != 'n';  // a valid "n…" is null
    switch (c) {
      case '{': return object(where, depth);
      case '[': return array(where, depth);
      case '"': {
        std::string text;
        if (!string(where == Where::kContent ? &text : nullptr)) return false;
        if (where == Where::kContent) fields_.content = std::move(text);
        return true;
      }
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool object(Where where, int depth) {
    ++at_;
    skip_space();
    if (peek('}')) return ++at_, true;
    for (;;) {
      if (!peek('"')) return false;
      const bool wanted_key = where == Where::kRoot || where == Where::kFirstChoice || where == Where::kDelta;
      std::string key;
      if (!string(wanted_key ? &key : nullptr)) return false;
      skip_space();
      if (!peek(':')) return false;
      ++at_;
      skip_space();
      if (!value(child(where, key), depth + 1)) return false;
      skip_space();
      if (peek('}')) return ++at_, true;
      if (!peek(',')) return false;
      ++at_;
      skip_space();
    }
  }

  static Where child(Where parent, const std::string& key) {
    if (parent == Where::kRoot && key == "error") return Where::kRootError;
    if (parent == Where::kRoot && key == "choices") return Where::kChoices;
    if (parent == Where::kFirstChoice && key == "delta") return Where::kDelta;
    if (parent == Where::kDelta && key == "content") return Where::kContent;
    return Where::kOther;
  }

  bool array(Where where, int depth) {
    ++at_;
    skip_space();
    if (peek(']')) return ++at_, true;
    for (bool first = true;; first = false) {
      if (!value(first && where == Where::kChoices ? Where::kFirstChoice : Where::kOther, depth + 1)) return false;
      skip_space();
      if (peek(']')) return ++at_, true;
      if (!peek(',')) return false;
      ++at_;
      skip_space();
    }
  }

  // A string at `at_` (on its opening quote); its decoded text goes to `out` when asked for.
  bool string(std::string* out) {
    ++at_;
    for (;;) {
      std::size_t plain = at_;
      while (at_ < text_.size() && kPlain[static_cast<unsigned char>(text_[at_])]) ++at_;
      if (out) out->append(text_.substr(plain, at_ - plain));
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (!utf8_sequence(out)) {
        return false;
      }
    }
  }

  bool escape(std::string* out) {
    if (++at_ >= text_.size()) return false;
    char c = text_[at_++];
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': return unicode_escape(out);
      default: return false;
    }
    if (out) *out += plain;
    return true;
  }

  bool hex4(std::uint32_t& value) {
    if (text_.size() - at_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[at_++];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool unicode_escape(std::string* out) {
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.size() - at_ < 2 || text_[at_] != '\\' || text_[at_ + 1] != 'u') return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) append_utf8(*out, code);
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // One well-formed multi-byte UTF-8 sequence (no overlong forms, surrogates or values past U+10FFFF).
  bool utf8_sequence(std::string* out) {
    const std::size_t start = at_;
    const auto lead = static_cast<unsigned char>(text_[at_++]);
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      return false;
    }
    for (int i = 0; i < needed; ++i, lower = 0x80, upper = 0xBF) {
      if (at_ >= text_.size()) return false;
      const auto next = static_cast<unsigned char>(text_[at_++]);
      if (next < lower || next > upper) return false;
    }
    if (out) out->append(text_.substr(start, at_ - start));
    return true;
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  // A JSON number that a double can hold (a larger one is refused, as the document parser does).
  bool number() {
    const std::size_t start = at_;
    if (peek('-')) ++at_;
    if (peek('0')) {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (peek('.')) {
      ++at_;
      if (!digits()) return false;
    }
    const bool exponent = peek('e') || peek('E');
    if (exponent) {
      ++at_;
      if (peek('+') || peek('-')) ++at_;
      if (!digits()) return false;
    }
    if (!exponent && at_ - start < 16) return true;
    const std::string token(text_.substr(start, at_ - start));
    return std::isfinite(std::strtod(token.c_str(), nullptr));
  }

  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  std::string_view text_;
  ChunkFields& fields_;
  std::size_t at_ = 0;
  bool too_deep_ = false;
};

}  // namespace

ChunkScan scan_chat_chunk(std::string_view payload, ChunkFields& fields) {
  fields = {};
  return Scanner(payload, fields).run();
}

}  // namespace zirvanta::conversation
