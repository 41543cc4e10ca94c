#pragma once
// Reading a command's named arguments and the records inside them, with the argument error texts
// the page relies on.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ipc.hpp"
#include "platform/result.hpp"

namespace zirvanta {

/// The JSON reader's wording of a value met where another was expected:
/// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const nlohmann::json& value);

/// "invalid type: " + found + ", expected " + what.
std::string invalid_type(const nlohmann::json& value, const std::string& what);

/// Whether `text` holds a control character (U+0000 to U+001F, U+007F to U+009F).
bool has_control_character(std::string_view text);

/// A text names a provider (a key's entry, a route) only without control characters: the keyring
/// reads an id as a C string, so "groq\0x" would be groq. The reader's refusal of `text`, or
/// nothing when it may be an id.
std::optional<std::string> provider_id_refusal(const std::string& text);

/// What a record member may hold: a text, a text or null (or absent), any value, a provider id.
enum class MemberKind { kText, kOptionalText, kAnyValue, kProviderId };

struct RecordMember {
  std::string_view name;
  MemberKind kind;
};

/// Each member's value as met, null where it was absent. Points into the value that was read.
using MemberSlots = std::vector<const nlohmann::json*>;

/// The one reader behind every record: the record is an object (its members visited in ascending
/// byte order of their names, other members skipped) or an array holding its members in declared
/// order. `members` in declared order, `record` its name in texts. The error is the reader's text
/// ("missing field `role`", "invalid type: …, expected …", "invalid length …, expected …").
Result<MemberSlots> read_record_members(const nlohmann::json& value, std::string_view record,
                                        std::span<const RecordMember> members);

/// A slot of a text member, and of an optional text member (nothing when absent or null).
std::string member_text(const nlohmann::json* value);
std::optional<std::string> member_optional_text(const nlohmann::json* value);

class CommandArgs {
 public:
  /// Keeps `payload` by reference: it must outlive the reader.
  CommandArgs(std::string command, const platform::Payload& payload) : command_(std::move(command)), payload_(payload) {}

  const std::string& command() const { return command_; }

  Result<std::string> required_string(const std::string& key) const;
  /// Absent or null: not given.
  Result<std::optional<std::string>> optional_string(const std::string& key) const;
  /// A text that names a provider (see provider_id_refusal).
  Result<std::string> required_provider_id(const std::string& key) const;
  Result<std::optional<std::string>> optional_provider_id(const std::string& key) const;
  /// Any present JSON value.
  Result<nlohmann::json> required_value(const std::string& key) const;
  /// A record argument read by `reader` (`read_provider_target` …); its error text follows the
  /// argument error of `key`.
  template <typename T>
  Result<T> record(const std::string& key, Result<T> (*reader)(const nlohmann::json& value)) const {
    ZIRVANTA_TRY(found, lookup(key, true));
    Result<T> read = reader(**found);
    if (!read) return Error{error(key, read.error())};
    return read;
  }

  // The platform services read more loosely: a value of another type counts as absent, and so
  // does every argument of a bytes body.

  /// The argument as given; null when absent.
  const nlohmann::json* given(const std::string& key) const;
  /// A text argument; nothing when absent or not a text.
  std::optional<std::string> text(const std::string& key) const;
  /// A whole number argument that fits `unsigned` (ids and handles); nothing otherwise.
  std::optional<unsigned> id(const std::string& key) const;
  /// text() and id(), or the missing-key error.
  Result<std::string> text_or_missing(const std::string& key) const;
  Result<unsigned> id_or_missing(const std::string& key) const;

  /// The argument error text for `key`, ending with the reader's `reason`.
  std::string error(const std::string& key, const std::string& reason) const;
  /// The argument error text of a required `key` that is missing.
  std::string missing(const std::string& key) const;

 private:
  Result<const nlohmann::json*> lookup(const std::string& key, bool required) const;

  std::string command_;
  const platform::Payload& payload_;
};

/// An optional member of an options object, read with its type checked: nothing when it is absent
/// or null (or `options` is no object), an error naming it when it has another type.
Result<std::optional<bool>> bool_option(const nlohmann::json& options, const char* name);
Result<std::optional<std::string>> text_option(const nlohmann::json& options, const char* name);

/// `Record{parts…}` when every part was read, else the error of the first part (in argument
/// order) that failed: a command's argument record in one step.
template <typename Record, typename... Parts>
Result<Record> gather(Result<Parts>... parts) {
  std::string failure;
  bool ok = ((parts.ok() || (failure = parts.error(), false)) && ...);
  if (!ok) return Error{std::move(failure)};
  return Record{std::move(*parts)...};
}

}  // namespace zirvanta
