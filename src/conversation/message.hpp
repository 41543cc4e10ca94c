#pragma once
// The chat records the page sends inside command arguments, and their readers. A reader gives the
// record or the reader's error text (see read_record_members); a record argument's error is that
// text behind the argument error of `CommandArgs`.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace zirvanta::conversation {

/// One chat message. `content` is kept exactly as sent (a text, a list of parts, null …).
struct Message {
  std::string role;
  nlohmann::json content;
};

/// The provider a chat or title request goes to.
struct ProviderTarget {
  std::string provider_id;
  std::optional<std::string> base_url;  // a user-added OpenAI-compatible provider's, as sent
};

Result<Message> read_message(const nlohmann::json& value);
/// An array of messages, in order; the first failing element's text ends the reading.
Result<std::vector<Message>> read_message_list(const nlohmann::json& value);
Result<ProviderTarget> read_provider_target(const nlohmann::json& value);

/// {"content": …, "role": …}: a message as a provider request body carries it.
nlohmann::json message_to_json(const Message& message);
nlohmann::json json_array_of_messages(const std::vector<Message>& messages);

}  // namespace zirvanta::conversation
