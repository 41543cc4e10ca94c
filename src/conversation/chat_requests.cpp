/*
 * Turns the page's messages into request bodies for three chat APIs and wraps a body in a POST.
 * The OpenAI form passes messages through; the other two pull system messages out into a field of
 * their own and convert list content part by part, with a flavour choosing the JSON shape. A part
 * that cannot be converted is skipped without an error, so a message may end up with an empty
 * list.
 */
#include "conversation/chat_requests.hpp"

#include "net/json_access.hpp"
#include "net/providers.hpp"
#include "platform/json_string.hpp"

namespace zirvanta::conversation {

using net::member;
using net::text_at;
using nlohmann::json;

namespace {

// Passes the member on without checking that it is a string, unlike collect_text_parts.
json text_part(const json& part) {
  return json{{"text", member(part, "text")}};
}

// "data:image/png;base64,AAAA" → media type "image/png", data "AAAA". False without a ",".
bool split_data_url(const std::string& url, std::string& media_type, std::string& data) {
  std::size_t comma = url.find(',');
  if (comma == std::string::npos) return false;
  std::string_view header = std::string_view(url).substr(0, comma);
  data = url.substr(comma + 1);
  std::size_t colon = header.find(':');
  // A header without a colon names no type, so "base64,AAAA" is taken as a JPEG with data "AAAA".
  if (colon == std::string_view::npos) {
    media_type = "image/jpeg";
    return true;
  }
  std::string_view after = header.substr(colon + 1);
  media_type = std::string(after.substr(0, after.find_first_of(":;")));
  return true;
}

// Content that is neither a string nor a list gives an empty piece. The texts of a list are joined
// by single newlines: "a" and "b" become "a\nb".
std::string system_piece(const json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string piece;
  if (content.is_array()) {
    std::vector<std::string> texts = collect_text_parts(content);
    for (std::size_t i = 0; i < texts.size(); ++i) piece += (i ? "\n" : "") + texts[i];
  }
  return piece;
}

}  // namespace

std::vector<std::string> collect_text_parts(const json& parts) {
  std::vector<std::string> texts;
  if (!parts.is_array()) return texts;
  for (const json& part : parts)
    if (const std::string* text = text_at(part, {"text"})) texts.push_back(*text);
  return texts;
}

std::string gather_system_text(const std::vector<Message>& messages) {
  std::string system;
  for (const Message& message : messages) {
    if (message.role != "system") continue;
    // Tests the text gathered so far, so leading empty messages add no separator: "", "A", "B"
    // give "A\n\nB".
    if (!system.empty()) system += "\n\n";
    system += system_piece(message.content);
  }
  return system;
}

json convert_content_parts(const json& parts, PartFlavour flavour) {
  json out = json::array();
  if (!parts.is_array()) return out;
  for (const json& part : parts) {
    const std::string* type = text_at(part, {"type"});
    // A part without a string type counts as text.
    std::string kind = type ? *type : "text";
    if (kind == "text") {
      json converted = text_part(part);
      if (flavour == PartFlavour::kAnthropic) converted["type"] = "text";
      out.push_back(std::move(converted));
      continue;
    }
    if (kind != "image_url") continue;
    const std::string* url = text_at(part, {"image_url", "url"});
    std::string media_type, data;
    // Just inline data can be sent on: an address without a comma, such as a plain web link, drops
    // the image.
    if (!url || !split_data_url(*url, media_type, data)) continue;
    if (flavour == PartFlavour::kAnthropic) {
      out.push_back({{"source", {{"data", data}, {"media_type", media_type}, {"type", "base64"}}}, {"type", "image"}});
    } else {
      out.push_back({{"inlineData", {{"data", data}, {"mimeType", media_type}}}});
    }
  }
  return out;
}

json openai_stream_body(const std::vector<Message>& messages, const std::string& model) {
  return {{"messages", json_array_of_messages(messages)}, {"model", model}, {"stream", true}};
}

json anthropic_stream_body(const std::vector<Message>& messages, const std::string& model) {
  json converted = json::array();
  for (const Message& message : messages) {
    if (message.role == "system") continue;
    // Null or another kind of content becomes an empty string, so the message keeps its place in
    // the conversation.
    json content = message.content.is_string()  ? message.content
                   : message.content.is_array() ? convert_content_parts(message.content, PartFlavour::kAnthropic)
                                                : json("");
    converted.push_back({{"content", std::move(content)}, {"role", message.role}});
  }
  return {{"max_tokens", 4096},
          {"messages", std::move(converted)},
          {"model", model},
          {"stream", true},
          {"system", gather_system_text(messages)}};
}

json gemini_stream_body(const std::vector<Message>& messages) {
  json contents = json::array();
  for (const Message& message : messages) {
    if (message.role == "system") continue;
    json parts = message.content.is_string()  ? json::array({{{"text", message.content}}})
                 : message.content.is_array() ? convert_content_parts(message.content, PartFlavour::kGemini)
                                              : json::array();
    // A role other than "assistant" is sent as "user"; system messages were already skipped above.
    contents.push_back({{"parts", std::move(parts)}, {"role", message.role == "assistant" ? "model" : "user"}});
  }
  json body = {{"contents", std::move(contents)}};
  // The field is left out when there is no system text, whereas the Anthropic body carries its own
  // even when empty.
  if (std::string system = gather_system_text(messages); !system.empty())
    body["systemInstruction"] = {{"parts", json::array({{{"text", system}}})}};
  return body;
}

std::string body_text(const json& body) { return platform::compact_json(body); }

net::HttpRequest json_post(std::string url, const json& body) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = body_text(body);
  return request;
}

std::string anthropic_messages_url(const net::ProviderEndpoints& endpoints) {
  // The look-up's result is dereferenced directly, so the provider table must keep an entry named
  // "claude".
  return net::api_root(endpoints, *net::find_provider("claude")) + "/messages";
}

net::HttpRequest gemini_post(const net::ProviderEndpoints& endpoints, const std::string& model,
                             const std::string& method, const std::string& key, const json& body) {
  net::HttpRequest request = json_post(net::gemini_model_url(endpoints, model, method, key), body);
  // json_post sees just a finished URL, so the mark for the key inside it has to be set here.
  request.query_carries_key = true;
  return request;
}

}  // namespace zirvanta::conversation
