/*
 * Reads JSON values into chat records and writes messages back as JSON. The record readers list
 * their members in a constant table, have read_record_members check the value against it, and pick
 * the results by position. Table order and slot index must therefore change together.
 */
#include "conversation/message.hpp"

#include "platform/command_args.hpp"

namespace zirvanta::conversation {

using nlohmann::json;

Result<Message> read_message(const json& value) {
  static constexpr RecordMember kMembers[] = {{"role", MemberKind::kText}, {"content", MemberKind::kAnyValue}};
  ZIRVANTA_TRY(slots, read_record_members(value, "Message", kMembers));
  return Message{member_text((*slots)[0]), *(*slots)[1]};
}

Result<std::vector<Message>> read_message_list(const json& value) {
  if (!value.is_array()) return Error{invalid_type(value, "a sequence")};
  std::vector<Message> messages;
  messages.reserve(value.size());
  for (const json& element : value) {
    ZIRVANTA_TRY(message, read_message(element));
    // Moved because the content may be a large JSON tree that would otherwise be copied again.
    messages.push_back(std::move(*message));
  }
  return messages;
}

Result<ProviderTarget> read_provider_target(const json& value) {
  static constexpr RecordMember kMembers[] = {{"providerId", MemberKind::kProviderId},
                                              {"baseUrl", MemberKind::kOptionalText}};
  ZIRVANTA_TRY(slots, read_record_members(value, "ProviderTarget", kMembers));
  return ProviderTarget{member_text((*slots)[0]), member_optional_text((*slots)[1])};
}

// A nlohmann::json object sorts its keys, so content is written before role whatever the order
// here.
json message_to_json(const Message& message) { return json{{"content", message.content}, {"role", message.role}}; }

json json_array_of_messages(const std::vector<Message>& messages) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  json array = json::array();
  for (const Message& message : messages) array.push_back(message_to_json(message));
  return array;
}

}  // namespace zirvanta::conversation
