#include "conversation/chunk_scan.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/json_string.hpp"

namespace zirvanta::conversation {

using platform::json_plain_run_end;
using platform::utf8_sequence_length;

namespace {

constexpr int kMaxDepth = 64;

// Where a value stands, as far as the two wanted members are concerned.
enum class Where { kOther, kRoot, kRootError, kChoices, kFirstChoice, kDelta, kContent };

// The scan keeps its cursor and what it found in its own members and writes `fields` once at
// the end: no store on the way can alias the cursor, so it stays in registers.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  ChunkScan run(ChunkFields& fields) {
    skip_space();
    if (!value(Where::kRoot, 0)) return too_deep_ ? ChunkScan::kTooDeep : ChunkScan::kNotJson;
    skip_space();
    if (at_ != end_) return ChunkScan::kNotJson;
    fields.has_error = has_error_;
    if (has_content_) fields.content.emplace(content_);
    return ChunkScan::kFields;
  }

  /// After run: where the string that gave the content starts and ends (its quotes included).
  std::optional<std::pair<std::size_t, std::size_t>> content_token() const {
    if (!has_content_) return std::nullopt;
    return std::pair{content_begin_, content_end_};
  }

  /// The string token at `offset`, read as content is (`text` may lie in the scanner); its end,
  /// or nothing when it is not one.
  std::optional<std::size_t> content_string_at(std::size_t offset, std::string_view& text) {
    at_ = begin_ + offset;
    if (!peek('"') || !string(&text, &content_storage_)) return std::nullopt;
    return static_cast<std::size_t>(at_ - begin_);
  }

 private:
  bool value(Where where, int depth) {
    if (depth > kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    if (where == Where::kChoices || where == Where::kFirstChoice || where == Where::kDelta || where == Where::kContent)
      has_content_ = false;
    if (at_ == end_) return false;
    const char c = *at_;
    if (where == Where::kRootError) has_error_ = c != 'n';  // a valid "n…" is null
    switch (c) {
      case '{': return object(where, depth);
      case '[': return array(where, depth);
      case '"':
        if (where != Where::kContent) return skip_string();
        content_begin_ = static_cast<std::size_t>(at_ - begin_);
        has_content_ = string(&content_, &content_storage_);
        content_end_ = static_cast<std::size_t>(at_ - begin_);
        return has_content_;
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
    const bool wanted_keys = where == Where::kRoot || where == Where::kFirstChoice || where == Where::kDelta;
    for (;;) {
      if (!peek('"')) return false;
      std::string_view key;
      if (!(wanted_keys ? string(&key, &key_storage_) : skip_string())) return false;
      const Where member = wanted_keys ? child(where, key) : Where::kOther;
      skip_space();
      if (!peek(':')) return false;
      ++at_;
      skip_space();
      if (!value(member, depth + 1)) return false;
      skip_space();
      if (peek('}')) return ++at_, true;
      if (!peek(',')) return false;
      ++at_;
      skip_space();
    }
  }

  static Where child(Where parent, std::string_view key) {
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

  // A string at `at_` (on its opening quote). When `out` is given, its text goes there: a view of
  // the payload when the string holds no escape, else of `storage`, where it is decoded.
  bool string(std::string_view* out, std::string* storage) {
    const char* const begin = ++at_;
    const char* copied = begin;  // once an escape is met: the text before this is in storage
    bool escaped = false;
    for (;;) {
      at_ = json_plain_run_end(at_, end_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        if (out && !escaped) *out = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
        if (out && escaped) *out = storage->append(copied, at_);
        return ++at_, true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (out) {
          if (!escaped) storage->clear();
          storage->append(copied, at_);
          escaped = true;
        }
        if (!escape(out ? storage : nullptr)) return false;
        copied = at_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
  }

  // A string whose text is not needed: the common case, kept small.
  bool skip_string() {
    ++at_;
    for (;;) {
      at_ = json_plain_run_end(at_, end_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') return ++at_, true;
      if (c < 0x20 || !(c == '\\' ? escape(nullptr) : utf8_sequence())) return false;
    }
  }

  bool escape(std::string* out) {
    if (++at_ == end_) return false;
    char c = *at_++;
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
    if (end_ - at_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *at_++;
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
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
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

  // One well-formed multi-byte UTF-8 sequence.
  bool utf8_sequence() {
    const std::size_t length = utf8_sequence_length(at_, end_);
    at_ += length;
    return length > 0;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (at_[i] != word[i]) return false;
    at_ += word.size();
    return true;
  }

  bool digits() {
    const char* const start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  // A JSON number that a double can hold (a larger one is refused, as the document parser does).
  bool number() {
    const char* const start = at_;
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
    const std::string token(start, at_);
    return std::isfinite(std::strtod(token.c_str(), nullptr));
  }

  bool peek(char c) const { return at_ != end_ && *at_ == c; }

  void skip_space() {
    // Most calls meet no space at all; every JSON space sorts at or below ' '.
    while (at_ != end_ && static_cast<unsigned char>(*at_) <= ' ' && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
      ++at_;
  }

  const char* const begin_;
  const char* at_;
  const char* const end_;
  bool too_deep_ = false;
  bool has_error_ = false;
  bool has_content_ = false;
  std::size_t content_begin_ = 0, content_end_ = 0;
  std::string_view content_;        // the payload's bytes, or content_storage_'s once decoded
  std::string content_storage_;
  std::string key_storage_;
};

}  // namespace

ChunkScan scan_chat_chunk(std::string_view payload, ChunkFields& fields) {
  fields = {};
  return Scanner(payload).run(fields);
}

ChunkScan ChatChunkScanner::scan(std::string_view payload, ChunkFields& fields) {
  fields = {};
  // The chunk is the last one with another content string: the bytes around that string hold
  // the same members and values, so it answers as the last one did, with this string's text.
  // The string ends where its own closing quote stands, so what follows is compared whole.
  if (known_ && payload.size() > before_.size() + after_.size() && payload.starts_with(before_) &&
      payload.ends_with(after_)) {
    Scanner quick(payload);
    std::string_view text;
    std::optional<std::size_t> end = quick.content_string_at(before_.size(), text);
    if (end && payload.size() - *end == after_.size()) {
      fields.has_error = has_error_;
      fields.content.emplace(text);
      return ChunkScan::kFields;
    }
  }
  Scanner scanner(payload);
  const ChunkScan scan = scanner.run(fields);
  const auto token = scan == ChunkScan::kFields ? scanner.content_token() : std::nullopt;
  known_ = token.has_value();
  if (known_) {
    before_.assign(payload.substr(0, token->first));
    after_.assign(payload.substr(token->second));
    has_error_ = fields.has_error;
  }
  return scan;
}

}  // namespace zirvanta::conversation
