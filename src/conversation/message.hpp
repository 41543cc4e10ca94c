#pragma once
// One chat message as the page sends it: its role and its content, any JSON value.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zirvanta::conversation {

struct Message {
  std::string role;
  nlohmann::json content;
};

/// Each message as {"content", "role"}, in order.
inline nlohmann::json json_array_of_messages(const std::vector<Message>& messages) {
  nlohmann::json out = nlohmann::json::array();
  for (const Message& message : messages) out.push_back({{"content", message.content}, {"role", message.role}});
  return out;
}

}  // namespace zirvanta::conversation
