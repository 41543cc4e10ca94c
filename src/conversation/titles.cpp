/*
 * Turns a prompt into a short conversation title with one request to a chat model. title_plan
 * picks a route from the provider id, title_body builds that route's JSON, and after the fetch
 * decode_answer and title_from_answer take the title out of the reply. title_for_target is the
 * entry for a chat target: it either hands over to title_by_provider or resolves a base URL and a
 * key for title_from_base_url. The route must stay the same from body to answer, since each one
 * has its own JSON shape. On the local route a failed fetch or status yields a fixed title, while
 * the remote routes return an error.
 */
#include "conversation/titles.hpp"

#include "conversation/chat_requests.hpp"
#include "credentials/credential_store.hpp"
#include "net/base_url.hpp"
#include "net/json_access.hpp"
#include "net/providers.hpp"
#include "net/text.hpp"

namespace zirvanta::conversation {

using net::text_at;
using nlohmann::json;

namespace {

std::string user_text(const std::string& prompt) { return "Input: " + prompt; }

// The instruction goes in as a system message here; the Anthropic and Gemini bodies carry it in a
// separate top-level member instead, so they do not use this helper.
json system_and_user(const std::string& prompt) {
  return json::array({{{"content", kTitleSystemPrompt}, {"role", "system"}}, {{"content", user_text(prompt)}, {"role", "user"}}});
}

std::string without_double_quotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

// Records where a body stops being JSON, without throwing.
struct FirstSyntaxError : nlohmann::json_sax<json> {
  // Stays 0 until the parser reports an error, so it means something only after a parse that
  // failed.
  std::size_t position = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Returning false ends the parse at the first error, so position is not overwritten by a later
  // one.
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
    position = at;
    return false;
  }
};

}  // namespace

// Chooses the route from the provider's record and takes the credential name from the record's id.
// Ids without a record end on the local route with an empty credential, which title_by_provider
// never looks up.
TitlePlan title_plan(const std::string& provider) {
  const net::Provider* record = net::find_provider(provider);
  // OpenRouter's titles come from title_for_target; asked by id alone, it is no provider here.
  if (!record || record->id == "openrouter") return {TitleRoute::kLocal, ""};
  switch (record->route) {
    case net::ProviderRoute::kOpenAiCompatible: return {TitleRoute::kOpenAiCompatible, std::string(record->id)};
    case net::ProviderRoute::kAnthropic: return {TitleRoute::kAnthropic, std::string(record->id)};
    case net::ProviderRoute::kGemini: return {TitleRoute::kGemini, std::string(record->id)};
  }
  // Reached only if the record holds a route value that none of the cases names.
  return {TitleRoute::kLocal, ""};
}

// Builds the body in the form its route expects. The three routes that carry a length limit in the
// body set it to 50 tokens, but under different names: max_tokens at the top level for two of
// them, num_predict inside options for the local one.
json title_body(TitleRoute route, const std::string& model, const std::string& prompt) {
  switch (route) {
    case TitleRoute::kOpenAiCompatible:
      return {{"max_tokens", 50}, {"messages", system_and_user(prompt)}, {"model", model}};
    case TitleRoute::kAnthropic:
      return {{"max_tokens", 50},
              {"messages", json::array({{{"content", user_text(prompt)}, {"role", "user"}}})},
              {"model", model},
              {"system", kTitleSystemPrompt}};
    // The model is missing from this body because title_by_provider passes it to gemini_post
    // separately.
    case TitleRoute::kGemini:
      return {{"contents", json::array({{{"parts", json::array({{{"text", user_text(prompt)}}})}}})},
              {"systemInstruction", {{"parts", json::array({{{"text", kTitleSystemPrompt}}})}}}};
    case TitleRoute::kLocal:
      // Streaming is switched off because decode_answer parses the whole body as a single JSON
      // value.
      return {{"messages", system_and_user(prompt)},
              {"model", model},
              {"options", {{"num_predict", 50}}},
              {"stream", false}};
  }
  return json::object();
}

// Follows the route's path to the text and uses a fallback only when the path leads to none. A
// text that is present but blank is trimmed to an empty title and does not trigger the fallback.
// The pointer refers into answer, so the text is copied out before returning.
std::string title_from_answer(TitleRoute route, const json& answer) {
  const std::string* found = nullptr;
  switch (route) {
    case TitleRoute::kOpenAiCompatible: found = text_at(answer, {"choices", 0, "message", "content"}); break;
    case TitleRoute::kAnthropic: found = text_at(answer, {"content", 0, "text"}); break;
    case TitleRoute::kGemini: found = text_at(answer, {"candidates", 0, "content", "parts", 0, "text"}); break;
    case TitleRoute::kLocal: found = text_at(answer, {"message", "content"}); break;
  }
  // Quotes go before the trim, so that spaces inside them are trimmed too: a quoted " Trip "
  // becomes Trip. On the other routes quotes in the answer are kept.
  if (route == TitleRoute::kLocal) return std::string(net::trim_unicode_whitespace(without_double_quotes(found ? *found : "Local Chat")));
  return std::string(net::trim_unicode_whitespace(found ? *found : "New Chat"));
}

// Parses without exceptions, so a malformed body comes back as an Error. Only then is the body
// parsed a second time, to learn where it broke; for {"a":} the message names byte 6, counted from
// one.
Result<json> decode_answer(std::string_view body) {
  json answer = json::parse(body, nullptr, false);
  if (!answer.is_discarded()) return answer;
  FirstSyntaxError error;
  json::sax_parse(body, &error);
  return Error{"error decoding response body: not valid JSON at byte " + std::to_string(error.position)};
}

// Runs the whole exchange for a provider id: plan, body, key, request, fetch and title. The key is
// read before the request is built, so a remote provider without a stored key fails without any
// network traffic.
Result<std::string> title_by_provider(const Services& services, const std::string& prompt,
                                      const std::optional<std::string>& model,
                                      const std::optional<std::string>& provider) {
  const std::string model_id = model.value_or("gemini-2.0-flash");
  const std::string provider_id = provider.value_or("gemini");
  const TitlePlan plan = title_plan(provider_id);
  const json body = title_body(plan.route, model_id, prompt);

  std::string key;
  // The local route needs no key, so the credential store is left alone and key stays empty.
  if (plan.route != TitleRoute::kLocal) {
    ZIRVANTA_TRY(stored, credentials::read_stored_key(*services.credentials, plan.credential));
    key = std::move(*stored);
  }
  net::HttpRequest request;
  switch (plan.route) {
    case TitleRoute::kOpenAiCompatible:
      request = json_post(net::builtin_base_url(services.endpoints, provider_id).value_or("") + "/chat/completions", body);
      net::add_key_headers(request, net::ProviderRoute::kOpenAiCompatible, key);
      break;
    case TitleRoute::kAnthropic:
      request = json_post(anthropic_messages_url(services.endpoints), body);
      net::add_key_headers(request, net::ProviderRoute::kAnthropic, key);
      break;
    case TitleRoute::kGemini:
      // The key goes into gemini_post itself, so no add_key_headers call follows as on the two
      // routes above.
      request = gemini_post(services.endpoints, model_id, "generateContent", key, body);
      break;
    case TitleRoute::kLocal:
      request = json_post(services.endpoints.local_model_server + "/api/chat", body);
      break;
  }

  auto response = net::fetch(*services.http, request, kTitleAnswerBytes);
  const bool local = plan.route == TitleRoute::kLocal;
  // A local server that cannot be reached is no error to the caller: the conversation simply gets
  // the fixed title. Remote failures pass on the transport's error.
  if (!response) return local ? Result<std::string>("Local Chat") : Error{response.error()};
  if (!net::is_success(response->status)) {
    if (local) return std::string("Local Chat");
    return Error{net::error_opening(net::find_provider(provider_id), provider_id) + " Error: " + net::lossy_utf8(response->body)};
  }
  // From here the local route has no special treatment: a 2xx answer that is not JSON is an error
  // there as well.
  ZIRVANTA_TRY(answer, decode_answer(response->body));
  return title_from_answer(plan.route, *answer);
}

Result<std::string> title_for_target(const Services& services, const std::string& prompt, const std::string& model,
                                     const std::string& provider_id, const std::optional<std::string>& base_url) {
  // OpenRouter must not take this shortcut even without a base URL, because title_plan would send
  // it to the local server.
  if (provider_id != "openrouter" && !base_url) return title_by_provider(services, prompt, model, provider_id);
  // The address is resolved before the key is read, so a base URL that is refused is reported
  // ahead of a missing key.
  ZIRVANTA_TRY(resolved, net::resolve_base_url(services.endpoints, provider_id, base_url));
  ZIRVANTA_TRY(key, credentials::read_stored_key(*services.credentials, provider_id));
  return title_from_base_url(services, *resolved, *key, model, prompt);
}

// Sends the OpenAI-compatible body to the given server. The path is appended to base_url as it
// stands, so the caller must have normalized it. Unlike the local route, failures are never
// replaced by a fixed title, and the error text carries the HTTP status.
Result<std::string> title_from_base_url(const Services& services, const std::string& base_url, const std::string& key,
                                        const std::string& model, const std::string& prompt) {
  net::HttpRequest request =
      json_post(base_url + "/chat/completions", title_body(TitleRoute::kOpenAiCompatible, model, prompt));
  net::add_key_headers(request, net::ProviderRoute::kOpenAiCompatible, key);
  ZIRVANTA_TRY(response, net::fetch(*services.http, request, kTitleAnswerBytes));
  if (!net::is_success(response->status))
    return Error{"Title generation failed (" + net::status_text(response->status) + "): " + net::lossy_utf8(response->body)};
  ZIRVANTA_TRY(answer, decode_answer(response->body));
  return title_from_answer(TitleRoute::kOpenAiCompatible, *answer);
}

}  // namespace zirvanta::conversation
