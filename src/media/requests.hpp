#pragma once
// The records of the image and video commands, and their readers. A reader gives the record or
// the reader's error text (see read_record_members); a record argument's error is that text behind
// the argument error of `CommandArgs`.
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
  std::optional<std::string> image_url;  // a data URL
  std::optional<std::string> aspect_ratio;
};

Result<ImageGenRequest> read_image_gen_request(const nlohmann::json& value);
Result<VideoGenRequest> read_video_gen_request(const nlohmann::json& value);

}  // namespace zirvanta::media
