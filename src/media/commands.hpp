#pragma once
// The image and video commands.
#include "dispatch/command.hpp"

namespace zirvanta::media {

Result<std::string> generate_image(const CommandArgs& args, CommandContext& context);
Result<std::string> generate_video(const CommandArgs& args, CommandContext& context);
Result<std::string> proxy_video(const CommandArgs& args, CommandContext& context);

}  // namespace zirvanta::media
