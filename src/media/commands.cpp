#include "media/commands.hpp"

#include "media/video_download.hpp"

namespace zirvanta::media {

// The image and video bodies wait for their record readers; their arguments are read for real.

Result<std::string> generate_image(const CommandArgs& args, CommandContext&) {
  if (auto request = args.required_record("request", "ImageGenRequest"); !request) return Error{request.error()};
  return not_available(args.command());
}

Result<std::string> generate_video(const CommandArgs& args, CommandContext&) {
  if (auto request = args.required_record("request", "VideoGenRequest"); !request) return Error{request.error()};
  return not_available(args.command());
}

Result<std::string> proxy_video(const CommandArgs& args, CommandContext& context) {
  Result<std::string> url = args.required_string("url");
  if (!url) return Error{url.error()};
  if (auto provider = args.required_string("provider"); !provider) return Error{provider.error()};  // required, not used
  return proxy_video_bytes_json(context.services, *url);
}

}  // namespace zirvanta::media
