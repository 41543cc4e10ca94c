/*
 * Parses absolute URLs into their parts by the WHATWG rules, changes the path or query of a parsed
 * one and writes it back as text. Url::parse strips the input and lets UrlParser::run walk it byte
 * by byte, each state filling one part of the Url. The setters start the same machine at a later
 * state on a copy, so a failed run leaves the URL unchanged. Hosts go through parse_host, which
 * sorts them into IPv6, opaque, IPv4 and domain names. Input is checked as UTF-8 before the parser
 * sees it, because the encoding works on single bytes.
 */
#include "net/url.hpp"

#include <array>
#include <cstdlib>
#include <memory>

#include <idn2.h>

#include "net/text.hpp"
#include "platform/utf8.hpp"

namespace zirvanta::net {

namespace {

// Lies outside 0 to 255: UrlParser::at and the reader in parse_ipv6 widen bytes through unsigned
// char, so a 0xFF byte gives 255 and is not taken for the end. The character tests take int so
// that this value can pass through them and match nothing.
constexpr int kEof = -1;

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Lets the parser drop a port the scheme already implies. A scheme without a value here keeps its
// port, even 80.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that is_hex accepts. Setting bit 0x20 folds upper case onto lower: 'F' is
// 0x46, becomes 0x66 ('f') and gives 5 + 10 = 15.
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The percent-encode sets, each a superset of the one before it (query and fragment aside).
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

bool in_encode_set(unsigned char c, EncodeSet set) {
  // Control bytes, DEL and non-ASCII bytes are encoded whatever the set, so the cases below list
  // only printable ASCII. '%' is in none of them, so an escape already in the input stays as it
  // is: "%20" does not become "%2520".
  if (c < 0x20 || c > 0x7e) return true;
  switch (set) {
    case EncodeSet::kC0Control: return false;
    case EncodeSet::kFragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery: return in_encode_set(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath:
      return in_encode_set(c, EncodeSet::kQuery) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return in_encode_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// Bytes, not code points: the input is valid UTF-8 and every set holds all non-ASCII, so each
// byte of a multi-byte character is encoded alike.
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_encode_set(c, set)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
  return out;
}

// A '%' without two hex digits after it stays as text: "%4" and "%zz" come out unchanged, "%41"
// becomes "A". The result can hold any byte, zero included, so parse_host has to check it after
// decoding.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// A domain is percent-decoded before this test, so a '%' still in it is refused: "%2541" decodes
// once to "%41" and fails.
bool is_forbidden_domain(unsigned char c) { return is_forbidden_host(c) || c <= 0x1f || c == '%' || c == 0x7f; }

// Accepts "C|" as well as "C:". The path state rewrites the bar to a colon when it stores the
// first segment, so shorten_path need only look for the colon form.
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

bool is_single_dot(std::string_view segment) { return segment == "." || ascii_lower(segment) == "%2e"; }

// Encoded dots count as dots because the path buffer keeps "%2e" as written; "/a/%2e%2e/b" must
// step up just as "/a/../b" does.
bool is_double_dot(std::string_view segment) {
  std::string s = ascii_lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Returns at least one part, an empty one for empty text, so callers may use back() at once.
// "1.2." gives "1", "2" and "". The parts are views into `text` and last only as long as it does.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// A number part of an IPv4 address ("0x7f", "0177", "127"); values beyond 32 bits saturate.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // Both prefixes need two characters, so a lone "0" is read as decimal. "0x" has no digits left
  // after its prefix and reads as 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    bool fits = radix == 16 ? is_hex(c) : radix == 10 ? is_digit(c) : (c >= '0' && c <= '7');
    if (!fits) return std::nullopt;
    value = value * radix + hex_value(c);
    // The cap, 2^40, is above the 2^32 limit of a one-part address, so parse_ipv4 still refuses a
    // capped number. Without it a long run of digits could wrap round to a small value and pass.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Decides whether a host has to be an IPv4 address; one trailing dot is ignored. A last part made
// of digits counts even when it is no valid number: "a.09" is not octal, yet it goes to parse_ipv4
// and fails there instead of passing as a domain.
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xff);
  }
  return out;
}

std::optional<std::string> parse_ipv6(std::string_view text) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : kEof; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // With a second "::" the length of each gap would be unknown. The gap itself counts as one
      // piece, so it stands for at least one zero piece.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // These digits were read as hex before the dot showed that they are decimal, so they are
      // read again from their start. The four numbers fill two pieces, hence the limit of 6 on
      // `piece`.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          unsigned digit = at(p) - '0';
          // A number that began with 0 may not go on, so "01" is refused.
          if (!part) part = digit;
          else if (*part == 0) return std::nullopt;
          else part = *part * 10 + digit;
          if (*part > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the gap to the end, last one first. For "1::2" `piece` is 3 and
    // `compress` is 2, so one swap puts the 2 into address[7] and leaves zeros between.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // The first longest run of two or more zero pieces becomes "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) { ++i; continue; }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) { best_start = i; best_length = j - i; }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After an earlier piece one colon is already written and a second completes the "::"; at
      // the start both are needed. With no run to shorten best_start stays -1 and matches no
      // index.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string digits;
    std::uint16_t v = address[i];
    // Runs at least once, so a zero piece outside the "::" is written as "0".
    do { digits.insert(digits.begin(), kHex[v & 15]); v >>= 4; } while (v);
    out += digits;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Looks for the prefix in lower case only, so the caller has to lower the name first.
bool has_alabel(std::string_view domain) {
  for (auto label : split_dots(domain)) {
    if (label.size() >= 4 && label.substr(0, 4) == "xn--") return true;
  }
  return false;
}

// Releases the string that idn2_lookup_u8 allocates with malloc.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

std::optional<std::string> domain_to_ascii(std::string domain) {
  // Must come before the lookup: a zero byte is among the forbidden ones, and c_str() would pass
  // on only the part of the name in front of it.
  for (char c : domain) {
    if (static_cast<unsigned char>(c) < 0x80 && is_forbidden_domain(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
  }
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string result;
  if (ascii && !has_alabel(ascii_lower(domain))) {
    result = ascii_lower(domain);
  } else {
    // Nontransitional mapping as browsers do; A-labels are decoded and checked.
    char* out = nullptr;
    if (idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(domain.c_str()), reinterpret_cast<std::uint8_t**>(&out),
                       IDN2_NONTRANSITIONAL) != IDN2_OK) {
      return std::nullopt;
    }
    std::unique_ptr<char, FreeDeleter> owned(out);
    result = ascii_lower(out);
  }
  if (result.empty()) return std::nullopt;
  // Checked again because the mapping can turn a non-ASCII character, such as a full-width sign,
  // into a forbidden ASCII one.
  for (char c : result) {
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

// Gives the host in the form it is stored and written in, or nothing when it is invalid.
// `is_opaque` is set for schemes that are not special; their hosts are only checked and encoded,
// without decoding, lower-casing or IPv4 reading.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return percent_encode(input, EncodeSet::kC0Control);
  }
  std::string domain = percent_decode(input);
  if (!platform::is_utf8(domain)) return std::nullopt;  // U+FFFD, which no host may hold
  if (domain.rfind("\xEF\xBB\xBF", 0) == 0) domain.erase(0, 3);
  auto ascii = domain_to_ascii(std::move(domain));
  if (!ascii) return std::nullopt;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

std::string remove_tab_and_newline(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

// The basic URL parser's state machine, without a base URL. `override` is the state a setter
// starts in; the parser then changes only that part of the URL.
class UrlParser {
 public:
  enum class State {
    kSchemeStart, kScheme, kSpecialAuthoritySlashes, kSpecialAuthorityIgnoreSlashes, kPathOrAuthority,
    kAuthority, kHost, kPort, kFile, kFileSlash, kFileHost, kPathStart, kPath, kOpaquePath, kQuery, kFragment,
  };

  // Expects `input` without tabs and newlines. With an override the caller has already emptied the
  // part to be replaced, because the states add to what is there.
  UrlParser(Url& url, std::string input, std::optional<State> override)
      : url_(url), input_(std::move(input)), override_(override), state_(override.value_or(State::kSchemeStart)) {}

  bool run();

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
  // Reads the stored scheme on each call, so kScheme has to store it before it asks.
  bool special() const { return is_special_scheme(url_.scheme_); }
  bool is_path_end(int c) const { return c == kEof || c == '/' || (special() && c == '\\'); }
  bool ends_authority(int c) const { return is_path_end(c) || c == '?' || c == '#'; }
  // The buffered host, parsed, becomes the address's host; false when it is none.
  bool take_host(bool is_opaque) {
    auto host = parse_host(buffer_, is_opaque);
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    return true;
  }
  // At '?' the query starts, at '#' the fragment, each empty so far; false for any other `c`.
  bool start_query_or_fragment(int c) {
    if (c == '?') {
      url_.query_ = "";
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment_ = "";
      state_ = State::kFragment;
    }
    return c == '?' || c == '#';
  }
  void shorten_path() {
    if (url_.scheme_ == "file" && url_.path_.size() == 1 && is_normalized_windows_drive_letter(url_.path_[0])) return;
    if (!url_.path_.empty()) url_.path_.pop_back();
  }

  // Filled while parsing, so it is incomplete after a failed run; the callers then drop it.
  Url& url_;
  std::string input_;
  std::optional<State> override_;
  State state_;
  // Signed because a step back at the first byte makes it -1 until the loop adds one, as when
  // set_path gives "x" to an http URL.
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  // Keeps the colons of an IPv6 address from being read as the start of the port.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

bool UrlParser::run() {
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      case State::kSchemeStart:
        if (!is_alpha(c)) return false;  // no scheme, and there is no base to fall back on
        buffer_ += lower(static_cast<char>(c));
        state_ = State::kScheme;
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += lower(static_cast<char>(c));
        } else if (c == ':') {
          url_.scheme_ = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::kFile;
          } else if (special()) {
            state_ = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::kPathOrAuthority;
            ++pointer_;
          } else {
            // No slash follows, as in "mailto:x": the rest is one string without segments, and
            // set_path leaves such a URL alone.
            url_.opaque_path_ = "";
            state_ = State::kOpaquePath;
          }
        } else {
          return false;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) ++pointer_;
        else --pointer_;
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::kAuthority;
          --pointer_;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state_ = State::kAuthority;
        } else {
          state_ = State::kPath;
          --pointer_;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the credentials, so it is put back in encoded
          // form: "a@b@h" gives the user name "a%40b" and host "h". The colon that splits off the
          // password is looked for only once across these rounds.
          if (at_sign_seen_) buffer_ = "%40" + buffer_;
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_encoded(password_token_seen_ ? url_.password_ : url_.username_, static_cast<unsigned char>(b),
                           EncodeSet::kUserinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::kHost;
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::kHost:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty() || !take_host(!special())) return false;
          state_ = State::kPort;
        } else if (ends_authority(c)) {
          --pointer_;
          if ((special() && buffer_.empty()) || !take_host(!special())) return false;
          state_ = State::kPathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          if (buffer_ == "0") buffer_.clear();  // leading zeros
          if (buffer_.size() < 8) buffer_ += static_cast<char>(c);
          else buffer_ = "99999999";  // already beyond every port; keeps the number small
        } else if (ends_authority(c)) {
          if (!buffer_.empty()) {
            long port = std::strtol(buffer_.c_str(), nullptr, 10);
            if (port > 65535) return false;
            auto standard = default_port(url_.scheme_);
            if (standard && *standard == port) url_.port_.reset();
            else url_.port_ = static_cast<std::uint16_t>(port);
            buffer_.clear();
          }
          state_ = State::kPathStart;
          --pointer_;
        } else {
          return false;
        }
        break;

      case State::kFile:
      case State::kFileSlash:
        if (state_ == State::kFile) {
          url_.scheme_ = "file";
          url_.host_ = "";
        }
        if (c == '/' || c == '\\') {
          state_ = state_ == State::kFile ? State::kFileSlash : State::kFileHost;
        } else {
          state_ = State::kPath;
          --pointer_;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            state_ = State::kPath;  // the drive letter stays in the buffer as the first segment
          } else if (buffer_.empty()) {
            url_.host_ = "";
            state_ = State::kPathStart;
          } else {
            if (!take_host(false)) return false;
            if (*url_.host_ == "localhost") url_.host_ = "";
            state_ = State::kPathStart;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::kPathStart:
        if (special()) {
          // A special URL goes on to kPath even at the end of the input, so its path has at least
          // one segment.
          state_ = State::kPath;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && (c == '?' || c == '#')) {
          start_query_or_fragment(c);
        } else if (c != kEof) {
          state_ = State::kPath;
          if (c != '/') --pointer_;
        } else if (override_ && !url_.host_) {
          url_.path_.emplace_back();
        }
        break;

      case State::kPath:
        // Under set_path '?' and '#' do not end the path; they fall to the encoding branch and
        // become "%3F" and "%23".
        if (is_path_end(c) || (!override_ && (c == '?' || c == '#'))) {
          bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot(buffer_)) {
            shorten_path();
            // A dot segment at the end still leaves a trailing slash, by way of an empty segment:
            // "/a/b/.." becomes "/a/", while "/a/b/../c" becomes "/a/c".
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) url_.path_.emplace_back();
          } else {
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path_.push_back(std::move(buffer_));
          }
          buffer_.clear();
          start_query_or_fragment(c);
        } else {
          append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::kPath);
        }
        break;

      case State::kOpaquePath:
        if (!start_query_or_fragment(c) && c != kEof) {
          append_encoded(*url_.opaque_path_, static_cast<unsigned char>(c), EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        // Under set_query a '#' belongs to the query and is encoded as "%23" instead of starting a
        // fragment.
        if ((!override_ && c == '#') || c == kEof) {
          *url_.query_ += percent_encode(buffer_, special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer_.clear();
          if (c == '#') start_query_or_fragment(c);
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::kFragment:
        if (c != kEof) append_encoded(*url_.fragment_, static_cast<unsigned char>(c), EncodeSet::kFragment);
        break;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return true;
  }
}

std::optional<Url> Url::parse(std::string_view input) {
  if (!platform::is_utf8(input)) return std::nullopt;
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  // Stripping comes before the run because the parser takes its first byte as the start of the
  // scheme and would refuse a space there.
  Url url;
  UrlParser parser(url, remove_tab_and_newline(input.substr(begin, end - begin)), std::nullopt);
  if (!parser.run()) return std::nullopt;
  return url;
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::path() const {
  // An opaque path and segments exclude each other in a parsed URL. A list of "a" and "" gives
  // "/a/", and an empty list gives empty text.
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) out += "/" + segment;
  return out;
}

void Url::set_path(std::string_view path) {
  // Does nothing for an opaque path or for text that is not UTF-8; the caller gets no sign of it.
  if (opaque_path_ || !platform::is_utf8(path)) return;
  Url changed = *this;
  changed.path_.clear();
  UrlParser parser(changed, remove_tab_and_newline(path), UrlParser::State::kPathStart);
  if (parser.run()) *this = std::move(changed);
}

void Url::set_query(std::optional<std::string_view> query) {
  if (query && !platform::is_utf8(*query)) return;
  // Null and empty text both remove the query, together with its '?'.
  if (!query || query->empty()) {
    query_.reset();
    // An opaque path may not end in spaces once nothing follows it.
    if (opaque_path_ && !fragment_) {
      while (!opaque_path_->empty() && opaque_path_->back() == ' ') opaque_path_->pop_back();
    }
    return;
  }
  // One leading '?' counts as the separator, so "?a=1" and "a=1" set the same query. A lone "?"
  // leaves an empty query, which is written as "?".
  if (query->front() == '?') query->remove_prefix(1);
  Url changed = *this;
  // kQuery appends to the stored query, so it must exist and be empty before the run.
  changed.query_ = "";
  UrlParser parser(changed, remove_tab_and_newline(*query), UrlParser::State::kQuery);
  if (parser.run()) *this = std::move(changed);
}

std::string Url::serialize() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";
  }
  out += path();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace zirvanta::net
