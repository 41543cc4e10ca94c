#include "media/image.hpp"

#include "media/json_walk.hpp"

namespace zirvanta::media {

bool is_gemini_image_provider(const std::string& provider) { return provider == "gemini" || provider == "google"; }

nlohmann::json gemini_image_body(const std::string& prompt) {
  nlohmann::json body;
  body["contents"] = nlohmann::json::array({{{"parts", nlohmann::json::array({{{"text", prompt}}})}}});
  body["generationConfig"] = {{"responseModalities", nlohmann::json::array({"IMAGE"})}};
  return body;
}

nlohmann::json openai_image_body(const std::string& model, const std::string& prompt) {
  nlohmann::json body = {{"model", model}, {"n", 1}, {"prompt", prompt}, {"response_format", "b64_json"}, {"size", "1024x1024"}};
  if (model == "dall-e-3") body["quality"] = "standard";
  return body;
}

Result<std::string> gemini_image_data_url(const nlohmann::json& answer) {
  const nlohmann::json& part = first(member(member(first(member(answer, "candidates")), "content"), "parts"));
  const nlohmann::json* image = &member(part, "inlineData");
  if (!image->is_object()) image = &member(part, "inline_data");
  if (!image->is_object()) return Error{"Failed to extract inlineData from Gemini response"};
  const nlohmann::json& data = member(*image, "data");
  if (!data.is_string()) return Error{"No data found"};
  const nlohmann::json& mime = member(*image, "mimeType");
  return "data:" + (mime.is_string() ? mime.get<std::string>() : std::string("image/png")) + ";base64," +
         data.get<std::string>();
}

Result<std::string> openai_image_data_url(const nlohmann::json& answer) {
  const nlohmann::json& data = member(first(member(answer, "data")), "b64_json");
  if (!data.is_string()) return Error{"Failed to extract Base64 JSON"};
  return "data:image/png;base64," + data.get<std::string>();
}

}  // namespace zirvanta::media
