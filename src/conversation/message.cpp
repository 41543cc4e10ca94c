#include "conversation/message.hpp"

#include "dispatch/command_args.hpp"

namespace zirvanta::conversation {

using nlohmann::json;

namespace {

std::string length_error(std::size_t count, const std::string& record) {
  return "invalid length " + std::to_string(count) + ", expected struct " + record + " with 2 elements";
}
std::string too_long(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected fewer elements in array";
}

Result<Message> read_message(const json& value) {
  if (value.is_object()) {
    const auto role = value.find("role");
    if (role != value.end() && !role->is_string()) return Error{invalid_type(*role, "a string")};
    if (role == value.end()) return Error{"missing field `role`"};
    const auto content = value.find("content");
    if (content == value.end()) return Error{"missing field `content`"};
    return Message{role->get<std::string>(), *content};
  }
  if (!value.is_array()) return Error{invalid_type(value, "struct Message")};
  if (value.empty()) return Error{length_error(0, "Message")};
  if (!value[0].is_string()) return Error{invalid_type(value[0], "a string")};
  if (value.size() == 1) return Error{length_error(1, "Message")};
  if (value.size() > 2) return Error{too_long(value.size())};
  return Message{value[0].get<std::string>(), value[1]};
}

}  // namespace

Result<std::vector<Message>> read_messages(const json& list) {
  if (!list.is_array()) return Error{invalid_type(list, "a sequence")};
  std::vector<Message> messages;
  messages.reserve(std::min<std::size_t>(list.size(), 18724));
  for (const json& item : list) {
    auto message = read_message(item);
    if (!message) return Error{message.error()};
    messages.push_back(std::move(*message));
  }
  return messages;
}

Result<Target> read_target(const json& value) {
  auto optional_text = [](const json& member, std::optional<std::string>& out) -> std::optional<std::string> {
    if (member.is_null()) return std::nullopt;
    if (!member.is_string()) return invalid_type(member, "a string");
    out = member.get<std::string>();
    return std::nullopt;
  };
  Target target;
  if (value.is_object()) {
    if (auto base = value.find("baseUrl"); base != value.end())
      if (auto error = optional_text(*base, target.base_url)) return Error{*error};
    const auto id = value.find("providerId");
    if (id == value.end()) return Error{"missing field `providerId`"};
    if (!id->is_string()) return Error{invalid_type(*id, "a string")};
    target.provider_id = id->get<std::string>();
    return target;
  }
  if (!value.is_array()) return Error{invalid_type(value, "struct ProviderTarget")};
  if (value.empty()) return Error{length_error(0, "ProviderTarget")};
  if (!value[0].is_string()) return Error{invalid_type(value[0], "a string")};
  if (value.size() == 1) return Error{length_error(1, "ProviderTarget")};
  if (auto error = optional_text(value[1], target.base_url)) return Error{*error};
  if (value.size() > 2) return Error{too_long(value.size())};
  target.provider_id = value[0].get<std::string>();
  return target;
}

json json_array_of_messages(const std::vector<Message>& messages) {
  json out = json::array();
  for (const Message& message : messages) out.push_back({{"content", message.content}, {"role", message.role}});
  return out;
}

}  // namespace zirvanta::conversation
