#pragma once
// The two image routes: what each sends and how a picture is taken from each answer.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command/services.hpp"
#include "media/requests.hpp"
#include "platform/result.hpp"

namespace zirvanta::media {

/// The longest picture answer read: room for a large picture as Base64 inside JSON.
inline constexpr std::size_t kPictureAnswerBytes = std::size_t{64} << 20;

/// "gemini" and "google" exactly; every other id goes to OpenAI.
bool is_gemini_image_provider(const std::string& provider);

nlohmann::json gemini_image_body(const std::string& prompt);
/// `quality` is sent only for exactly "dall-e-3".
nlohmann::json openai_image_body(const std::string& model, const std::string& prompt);

/// "image/…" with a subtype of name characters (any case): a type a picture may be drawn as.
bool is_picture_type(std::string_view type);

/// The picture of a Gemini answer as a data URL: only the first part of the first candidate is
/// read; a part of any type but a picture's is an error.
Result<std::string> gemini_image_data_url(const nlohmann::json& answer);
/// The picture of an OpenAI answer (`data[0].b64_json`) as a PNG data URL.
Result<std::string> openai_image_data_url(const nlohmann::json& answer);

/// The picture of `request` from its route's provider, or the command's error text.
Result<std::string> generate_image_data_url(const Services& services, const ImageGenRequest& request);

}  // namespace zirvanta::media
