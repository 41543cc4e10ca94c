#pragma once
// The page speaks one message form (OpenAI-style roles; a text or a list of text and image parts).
// These turn a conversation into each provider's own streaming request body.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversation/message.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace zirvanta::conversation {

enum class PartFlavour { kAnthropic, kGemini };

/// The texts of the elements whose `text` member is a JSON string, in order.
std::vector<std::string> collect_text_parts(const nlohmann::json& parts);

/// Every "system" message's text, joined with "\n\n" once the text so far is not empty.
std::string gather_system_text(const std::vector<Message>& messages);

/// The page's content parts as the provider's parts; unknown kinds and unusable images drop out.
nlohmann::json convert_content_parts(const nlohmann::json& parts, PartFlavour flavour);

/// Chat completions: the messages unchanged, streamed.
nlohmann::json openai_stream_body(const std::vector<Message>& messages, const std::string& model);
/// Messages API: system messages gathered into `system`, parts converted.
nlohmann::json anthropic_stream_body(const std::vector<Message>& messages, const std::string& model);
/// streamGenerateContent: roles "model"/"user", parts converted, `systemInstruction` when there is a system text.
nlohmann::json gemini_stream_body(const std::vector<Message>& messages);

/// A request body as sent: compact, invalid UTF-8 replaced.
std::string body_text(const nlohmann::json& body);

/// A POST of `body` as JSON to `url`.
net::HttpRequest json_post(std::string url, const nlohmann::json& body);
/// The Messages API address.
std::string anthropic_messages_url(const net::ProviderEndpoints& endpoints);
/// A Gemini model method ("streamGenerateContent", "generateContent") with the key in the query.
/// Model and key go in unchanged; the request marks its query as key-bearing.
net::HttpRequest gemini_post(const net::ProviderEndpoints& endpoints, const std::string& model,
                             const std::string& method, const std::string& key, const nlohmann::json& body);

}  // namespace zirvanta::conversation
