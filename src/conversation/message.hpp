#pragma once
// One chat message as the page sends it, and the provider a request goes to.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace zirvanta::conversation {

struct Message {
  std::string role;
  nlohmann::json content;  // kept exactly as sent
};

struct Target {
  std::string provider_id;
  std::optional<std::string> base_url;
};

/// Messages from their object ({"role", "content"}) or array ([role, content]) form.
Result<std::vector<Message>> read_messages(const nlohmann::json& list);
/// A target from {"providerId", "baseUrl"} or [providerId, baseUrl].
Result<Target> read_target(const nlohmann::json& value);

/// Each message as {"content", "role"}, in order.
nlohmann::json json_array_of_messages(const std::vector<Message>& messages);

}  // namespace zirvanta::conversation
