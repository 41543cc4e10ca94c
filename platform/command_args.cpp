/*
 * Reads the arguments of a command and words the refusal when one does not fit. CommandArgs finds
 * a key in the JSON payload, and its readers differ in how they treat an absent, null or mistyped
 * value: some return nothing, others an error built from the key and the command. Records are
 * checked member by member into slots, which the member_ functions then read. Slots and lookups
 * are pointers into the JSON value, which must therefore outlive them.
 */
#include "platform/command_args.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/utf8.hpp"

namespace zirvanta {

namespace {

// Plain decimal notation with at least one digit after the point, as the JSON reader prints it.
std::string float_text(double value) {
  // NaN is the one value unequal to itself. These cases go first because they have no digits or
  // exponent to take apart below.
  if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "inf" : "-inf");
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, end);  // d.ddde±XX, the shortest that reads back the same
  bool negative = scientific[0] == '-';
  if (negative) scientific.erase(0, 1);
  std::size_t e = scientific.find('e');
  int exponent = std::stoi(scientific.substr(e + 1));
  std::string digits = scientific.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // For 1.25e-03 the digits are 125 and point is -2, which gives 0.00125; 1.5e+03 has digits 15
  // and point 4, which gives 1500.0; 1.25e+01 has point 2, which gives 12.5.
  int point = 1 + exponent;  // digits before the decimal point
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + text : text;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars
  // they would fall under the 0x20 test.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string describe_found(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // nlohmann's parser keeps negative whole numbers as signed and the others as unsigned, so each
    // is read in its own type and large unsigned values print in full.
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::string: return "string " + quoted(platform::echoed_argument(value.get<std::string>()));
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "bytes";
  }
}

std::string invalid_type(const nlohmann::json& value, const std::string& what) {
  return "invalid type: " + describe_found(value) + ", expected " + what;
}

// In valid UTF-8 the byte C2 only starts a character, so a scan by bytes cannot mistake the middle
// of one. U+0085, bytes C2 85, is found; U+00A0, bytes C2 A0, is not.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

std::optional<std::string> provider_id_refusal(const std::string& text) {
  if (!has_control_character(text)) return std::nullopt;
  return "invalid value: " + describe_found(nlohmann::json(text)) + ", expected a provider id";
}

std::string CommandArgs::error(const std::string& key, const std::string& reason) const {
  return platform::invalid_arg(key, command_, reason);
}

std::string CommandArgs::missing(const std::string& key) const {
  return error(key, "command " + command_ + " missing required key " + key);
}

// A bytes payload is an error here even for an optional key. Success may still hold a null
// pointer, meaning that an optional key is absent, so callers that pass false for required must
// test it.
Result<const nlohmann::json*> CommandArgs::lookup(const std::string& key, bool required) const {
  if (payload_.is_bytes) {
    return Error{error(key, "command " + command_ + " expected a value for key " + key +
                                " but the IPC call used a bytes payload")};
  }
  const nlohmann::json* found = given(key);
  if (!found && required) return Error{missing(key)};
  return found;
}

// A payload that is not a JSON object counts as holding no keys. A key given as null is found, and
// the pointer leads to a JSON null.
const nlohmann::json* CommandArgs::given(const std::string& key) const {
  if (payload_.is_bytes || !payload_.json.is_object()) return nullptr;
  auto it = payload_.json.find(key);
  return it == payload_.json.end() ? nullptr : &*it;
}

std::optional<std::string> CommandArgs::text(const std::string& key) const {
  const nlohmann::json* value = given(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Accepts only non-negative whole numbers that fit unsigned: -1, 1.5 and "7" give nothing, and so
// does 4294967296 where unsigned has 32 bits.
std::optional<unsigned> CommandArgs::id(const std::string& key) const {
  const nlohmann::json* value = given(key);
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  const auto number = value->get<std::uint64_t>();
  if (number > std::numeric_limits<unsigned>::max()) return std::nullopt;
  return static_cast<unsigned>(number);
}

// A value of the wrong type is reported as a missing key, because text() does not tell the two
// apart; required_string names the type instead.
Result<std::string> CommandArgs::text_or_missing(const std::string& key) const {
  auto found = text(key);
  if (!found) return Error{missing(key)};
  return *found;
}

Result<unsigned> CommandArgs::id_or_missing(const std::string& key) const {
  auto found = id(key);
  if (!found) return Error{missing(key)};
  return *found;
}

Result<std::string> CommandArgs::required_string(const std::string& key) const {
  ZIRVANTA_TRY(found, lookup(key, true));
  // A JSON null passes the lookup and is refused here as "invalid type: null, expected a string".
  if (!(*found)->is_string()) return Error{error(key, invalid_type(**found, "a string"))};
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_string(const std::string& key) const {
  ZIRVANTA_TRY(found, lookup(key, false));
  const nlohmann::json* value = *found;
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return Error{error(key, invalid_type(*value, "a string"))};
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::string> CommandArgs::required_provider_id(const std::string& key) const {
  ZIRVANTA_TRY(text, required_string(key));
  if (auto refusal = provider_id_refusal(*text)) return Error{error(key, *refusal)};
  return text;
}

Result<std::optional<std::string>> CommandArgs::optional_provider_id(const std::string& key) const {
  auto text = optional_string(key);
  if (!text || !*text) return text;
  if (auto refusal = provider_id_refusal(**text)) return Error{error(key, *refusal)};
  return text;
}

// Null counts as a value here; only an absent key or a bytes payload fails.
Result<nlohmann::json> CommandArgs::required_value(const std::string& key) const {
  ZIRVANTA_TRY(found, lookup(key, true));
  return **found;
}

namespace {

std::optional<std::string> check_member(const nlohmann::json& value, MemberKind kind) {
  // A provider id goes on even when it is a string, since its characters are still to be checked
  // below.
  if (kind == MemberKind::kAnyValue || (kind != MemberKind::kProviderId && value.is_string()) ||
      (kind == MemberKind::kOptionalText && value.is_null())) {
    return std::nullopt;
  }
  if (!value.is_string()) return invalid_type(value, "a string");
  return provider_id_refusal(value.get<std::string>());
}

}  // namespace

// Slot i belongs to members[i] and points into value. An object is matched by name, with unknown
// keys skipped, and an array by position.
Result<MemberSlots> read_record_members(const nlohmann::json& value, std::string_view record,
                                        std::span<const RecordMember> members) {
  MemberSlots slots(members.size(), nullptr);
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {  // the object keeps its keys in byte order
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name != it.key()) continue;
        if (auto failure = check_member(*it, members[i].kind)) return Error{*failure};
        slots[i] = &*it;
      }
    }
    // Runs after the values are checked, so a wrong type is reported before a missing field. An
    // absent optional member leaves its slot null.
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!slots[i] && members[i].kind != MemberKind::kOptionalText) {
        return Error{"missing field `" + std::string(members[i].name) + "`"};
      }
    }
    return slots;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    for (std::size_t i = 0; i < members.size(); ++i) {
      // In an array even an optional member needs its element: two elements for three members give
      // "invalid length 2". The elements present are checked first, so a wrong type among them is
      // the error returned.
      if (i == count) {
        return Error{"invalid length " + std::to_string(count) + ", expected struct " + std::string(record) +
                     " with " + std::to_string(members.size()) + " elements"};
      }
      if (auto failure = check_member(value[i], members[i].kind)) return Error{*failure};
      slots[i] = &value[i];
    }
    // Extra elements are refused, unlike extra keys of an object.
    if (count > members.size()) {
      return Error{"invalid length " + std::to_string(count) + ", expected fewer elements in array"};
    }
    return slots;
  }
  return Error{invalid_type(value, "struct " + std::string(record))};
}

Result<std::optional<bool>> bool_option(const nlohmann::json& options, const char* name) {
  // Options that are no object, an absent name and a null all mean "not set". Other types are
  // refused and not converted, so 1 does not count as true.
  if (!options.is_object()) return std::optional<bool>();
  auto found = options.find(name);
  if (found == options.end() || found->is_null()) return std::optional<bool>();
  if (!found->is_boolean()) return Error{"`" + std::string(name) + "` must be true or false"};
  return std::optional<bool>(found->get<bool>());
}

Result<std::optional<std::string>> text_option(const nlohmann::json& options, const char* name) {
  if (!options.is_object()) return std::optional<std::string>();
  auto found = options.find(name);
  if (found == options.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return Error{"`" + std::string(name) + "` must be a text"};
  return std::optional<std::string>(found->get<std::string>());
}

// The slot must be non-null and hold a string, as read_record_members ensures for a required text;
// get() throws on any other type.
std::string member_text(const nlohmann::json* value) { return value->get<std::string>(); }

std::optional<std::string> member_optional_text(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace zirvanta
