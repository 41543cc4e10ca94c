/*
 * Gets one picture from Gemini or OpenAI and gives it back as a data URL. generate_image_data_url
 * picks the route from the provider id, reads that provider's key, builds the route's URL and
 * body, sends the request and passes the parsed answer to the extractor of the same route. Any
 * failing step ends the call with its error text. No state is kept between calls.
 */
#include "media/image.hpp"

#include <algorithm>
#include <cctype>

#include "credentials/credential_store.hpp"
#include "media/json_walk.hpp"
#include "net/providers.hpp"
#include "net/text.hpp"
#include "platform/utf8.hpp"

namespace zirvanta::media {

// Decided by the record's route, not by comparing names; an id with no record gives false, which
// the caller treats as OpenAI.
bool is_gemini_image_provider(const std::string& provider) {
  const net::Provider* record = net::find_provider(provider);
  return record && record->route == net::ProviderRoute::kGemini;
}

nlohmann::json gemini_image_body(const std::string& prompt) {
  nlohmann::json body;
  // The explicit array calls keep one-element lists as lists: the prompt "cat" becomes
  // [{"parts":[{"text":"cat"}]}].
  body["contents"] = nlohmann::json::array({{{"parts", nlohmann::json::array({{{"text", prompt}}})}}});
  body["generationConfig"] = {{"responseModalities", nlohmann::json::array({"IMAGE"})}};
  return body;
}

nlohmann::json openai_image_body(const std::string& model, const std::string& prompt) {
  nlohmann::json body = {{"model", model}, {"n", 1}, {"prompt", prompt}, {"response_format", "b64_json"}, {"size", "1024x1024"}};
  if (model == "dall-e-3") body["quality"] = "standard";
  return body;
}

bool is_picture_type(std::string_view type) {
  constexpr std::string_view kImage = "image/";
  // The size test comes first and uses <= so that a bare "image/" is refused; all_of below would
  // accept its empty subtype. Only the prefix is lowered for the comparison, so "IMAGE/png"
  // passes.
  if (type.size() <= kImage.size() || net::ascii_lower(type.substr(0, kImage.size())) != kImage) return false;
  // Only a subtype of name characters: anything else would change what the data URL says.
  const std::string_view subtype = type.substr(kImage.size());
  // For example "svg+xml" passes, while "png;x" fails at the semicolon, which would end the media
  // type early in the data URL. The lambda takes unsigned char because std::isalnum is undefined
  // for negative values.
  return std::all_of(subtype.begin(), subtype.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$&-^_.+").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

Result<std::string> gemini_image_data_url(const nlohmann::json& answer) {
  const nlohmann::json& part = path(answer, {"candidates", 0, "content", "parts", 0});
  const nlohmann::json* image = &member(part, "inlineData");
  // The snake-case name is tried only when the camel-case one gives no object.
  if (!image->is_object()) image = &member(part, "inline_data");
  if (!image->is_object()) return Error{"Failed to extract inlineData from Gemini response"};
  const nlohmann::json& data = member(*image, "data");
  if (!data.is_string()) return Error{"No data found"};
  const nlohmann::json& mime = member(*image, "mimeType");
  // A missing or non-text type counts as PNG; a type that is given must still pass the check
  // below.
  const std::string type = mime.is_string() ? mime.get<std::string>() : std::string("image/png");
  if (!is_picture_type(type)) {
    return Error{"Gemini answered with " + compact_json(nlohmann::json(platform::echoed_argument(type))) + " instead of a picture."};
  }
  return "data:" + type + ";base64," + data.get<std::string>();
}

Result<std::string> openai_image_data_url(const nlohmann::json& answer) {
  const nlohmann::json& data = path(answer, {"data", 0, "b64_json"});
  if (!data.is_string()) return Error{"Failed to extract Base64 JSON"};
  return "data:image/png;base64," + data.get<std::string>();
}

Result<std::string> generate_image_data_url(const Services& services, const ImageGenRequest& request) {
  const bool gemini = is_gemini_image_provider(request.provider);
  // Both literal ids must stay in the provider table, since the pointer is dereferenced unchecked.
  // The key is read under this record's id, not under the id in the request.
  const net::Provider& provider = *net::find_provider(gemini ? "gemini" : "openai");  // every other id goes to OpenAI
  ZIRVANTA_TRY(key, credentials::read_stored_key(*services.credentials, std::string(provider.id)));

  net::HttpRequest post;
  post.method = "POST";
  if (gemini) {
    post.url = net::gemini_model_url(services.endpoints, request.model, "generateContent", *key);
    // On this route the key is part of the URL, so the request is marked as carrying it; the
    // OpenAI route puts its key in headers instead.
    post.query_carries_key = true;
    post.body = compact_json(gemini_image_body(request.prompt));
  } else {
    post.url = net::api_root(services.endpoints, provider) + "/images/generations";
    net::add_key_headers(post, provider.route, *key);
    post.body = compact_json(openai_image_body(request.model, request.prompt));
  }
  post.headers.push_back({"Content-Type", "application/json"});

  ZIRVANTA_TRY(answer, net::fetch(*services.http, post, kPictureAnswerBytes));
  // Checked before parsing, because an error answer need not be JSON; its body goes into the error
  // text as it is, made valid UTF-8.
  if (!is_success(answer->status)) {
    return Error{(gemini ? "Gemini Error: " : "OpenAI Error: ") + net::lossy_utf8(answer->body)};
  }
  ZIRVANTA_TRY(parsed, decode_answer_body(answer->body));
  return gemini ? gemini_image_data_url(*parsed) : openai_image_data_url(*parsed);
}

}  // namespace zirvanta::media
