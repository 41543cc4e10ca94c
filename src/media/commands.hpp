#pragma once
// The image and video commands: each one's argument record, read from the call in one place, and
// its body.
#include <string>

#include "command/command.hpp"
#include "media/requests.hpp"

namespace zirvanta::media {

struct GenerateImageArgs {
  ImageGenRequest request;
  static Result<GenerateImageArgs> read(const CommandArgs& args);
};

struct GenerateVideoArgs {
  VideoGenRequest request;
  static Result<GenerateVideoArgs> read(const CommandArgs& args);
};

struct ProxyVideoArgs {
  std::string url;
  std::string provider;
  static Result<ProxyVideoArgs> read(const CommandArgs& args);
};

Result<std::string> generate_image(const GenerateImageArgs& args, CommandContext& context);
Result<std::string> generate_video(const GenerateVideoArgs& args, CommandContext& context);
/// Answers the video's raw bytes (its table row sends them as bytes, not JSON).
Result<std::string> proxy_video(const ProxyVideoArgs& args, CommandContext& context);

}  // namespace zirvanta::media
