/*
 * Reads the JSON arguments of commands into typed records and writes messages back as JSON. Each
 * record function describes its members in a table; `read_members` checks the value against it and
 * returns pointers in table order, from which the function fills the record by index. The first
 * failure ends the reading and its text becomes the error. The pointers lead into the input, so
 * that value must stay alive and unchanged until the record is built.
 */
#include "dispatch/records.hpp"

#include <span>
#include <string_view>

#include "dispatch/command_args.hpp"

namespace zirvanta {

namespace {

using nlohmann::json;

// Only kOptionalText may be absent from an object. kAnyValue accepts null but must be present, and
// kProviderId is a string that must also pass `provider_id_refusal`.
enum class Kind { kText, kOptionalText, kAnyValue, kProviderId };

struct Member {
  std::string_view name;
  Kind kind;
};

// Each member's value as met, null where it was absent. Points into the value that was read.
using Slots = std::vector<const json*>;

// Returns the refusal text, or nothing when the value fits. A string that gets past the first test
// can only be a provider id, so the last line needs no further look at the kind; a number for
// kOptionalText ends as a type error.
std::optional<std::string> check(const json& value, Kind kind) {
  if (kind == Kind::kAnyValue || (kind != Kind::kProviderId && value.is_string()) ||
      (kind == Kind::kOptionalText && value.is_null())) {
    return std::nullopt;
  }
  if (!value.is_string()) return invalid_type(value, "a string");
  return provider_id_refusal(value.get<std::string>());
}

// The one reader behind every record: `members` in declared order, `record` its name in texts.
Result<Slots> read_members(const json& value, std::string_view record, std::span<const Member> members) {
  Slots slots(members.size(), nullptr);
  if (value.is_object()) {
    // Values are checked in key order, not table order: if both "prompt" and "model" are numbers,
    // "model" is reported. A key that matches no member is ignored.
    for (auto it = value.begin(); it != value.end(); ++it) {  // the object keeps its keys in byte order
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name != it.key()) continue;
        if (auto failure = check(*it, members[i].kind)) return Error{*failure};
        slots[i] = &*it;
      }
    }
    // Runs after all keys were checked, so a wrong type is reported before a missing member. A
    // null value still fills its slot: {"role":"user","content":null} passes, while
    // {"role":"user"} gives "missing field `content`".
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!slots[i] && members[i].kind != Kind::kOptionalText) {
        return Error{"missing field `" + std::string(members[i].name) + "`"};
      }
    }
    return slots;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    // In an array the position names the member, so even an optional one must be written out, as
    // null if need be. For a Message, ["user"] stops at index 1 with "invalid length 1, expected
    // struct Message with 2 elements".
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i == count) {
        return Error{"invalid length " + std::to_string(count) + ", expected struct " + std::string(record) +
                     " with " + std::to_string(members.size()) + " elements"};
      }
      if (auto failure = check(value[i], members[i].kind)) return Error{*failure};
      slots[i] = &value[i];
    }
    // Surplus elements are refused only after the declared ones have passed: ["user","hi",1]
    // reports length 3.
    if (count > members.size()) {
      return Error{"invalid length " + std::to_string(count) + ", expected fewer elements in array"};
    }
    return slots;
  }
  return Error{invalid_type(value, "struct " + std::string(record))};
}

std::string text(const json* value) { return value->get<std::string>(); }

// An absent member and an explicit null both give nothing; an empty string remains a value.
std::optional<std::string> optional_text(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

Result<Message> read_message(const json& value) {
  static constexpr Member kMembers[] = {{"role", Kind::kText}, {"content", Kind::kAnyValue}};
  auto slots = read_members(value, "Message", kMembers);
  if (!slots) return slots.failure();
  return Message{text((*slots)[0]), *(*slots)[1]};
}

// One bad message fails the whole list, and no partial list is returned. An empty array gives an
// empty list.
Result<std::vector<Message>> read_message_list(const json& value) {
  if (!value.is_array()) return Error{invalid_type(value, "a sequence")};
  std::vector<Message> messages;
  messages.reserve(value.size());
  for (const json& element : value) {
    auto message = read_message(element);
    if (!message) return message.failure();
    messages.push_back(std::move(*message));
  }
  return messages;
}

Result<ProviderTarget> read_provider_target(const json& value) {
  static constexpr Member kMembers[] = {{"providerId", Kind::kProviderId}, {"baseUrl", Kind::kOptionalText}};
  auto slots = read_members(value, "ProviderTarget", kMembers);
  if (!slots) return slots.failure();
  return ProviderTarget{text((*slots)[0]), optional_text((*slots)[1])};
}

Result<ImageGenRequest> read_image_gen_request(const json& value) {
  static constexpr Member kMembers[] = {{"prompt", Kind::kText}, {"model", Kind::kText}, {"provider", Kind::kProviderId}};
  auto slots = read_members(value, "ImageGenRequest", kMembers);
  if (!slots) return slots.failure();
  return ImageGenRequest{text((*slots)[0]), text((*slots)[1]), text((*slots)[2])};
}

// The slot numbers below follow the order of this table, so a member that is moved or inserted
// here must be renumbered there.
Result<VideoGenRequest> read_video_gen_request(const json& value) {
  static constexpr Member kMembers[] = {{"prompt", Kind::kText},
                                        {"model", Kind::kText},
                                        {"provider", Kind::kProviderId},
                                        {"image_url", Kind::kOptionalText},
                                        {"aspect_ratio", Kind::kOptionalText}};
  auto slots = read_members(value, "VideoGenRequest", kMembers);
  if (!slots) return slots.failure();
  const Slots& s = *slots;
  return VideoGenRequest{text(s[0]), text(s[1]), text(s[2]), optional_text(s[3]), optional_text(s[4])};
}

json message_to_json(const Message& message) { return json{{"content", message.content}, {"role", message.role}}; }

json json_array_of_messages(const std::vector<Message>& messages) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  json array = json::array();
  for (const Message& message : messages) array.push_back(message_to_json(message));
  return array;
}

}  // namespace zirvanta
