#pragma once
// The records of the image and video commands and their readers: an object (members visited in
// ascending byte order of their names, other members skipped) or an array of the members in
// declared order. The error texts are the reader's ("missing field `prompt`", "invalid type: …",
// "invalid length …").
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace zirvanta::media {

struct ImageGenRequest {
  std::string prompt;
  std::string model;
  std::string provider;
};

struct VideoGenRequest {
  std::string prompt;
  std::string model;
  std::string provider;
  std::optional<std::string> image_url;  // a data URL; null counts as absent
  std::optional<std::string> aspect_ratio;
};

Result<ImageGenRequest> read_image_gen_request(const nlohmann::json& value);
Result<VideoGenRequest> read_video_gen_request(const nlohmann::json& value);

}  // namespace zirvanta::media
