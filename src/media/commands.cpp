#include "media/commands.hpp"

namespace zirvanta::media {

// The arguments are read for real; the work arrives with the media subsystem.

Result<std::string> generate_image(const CommandArgs& args, CommandContext&) {
  if (auto request = args.required_record("request", "ImageGenRequest"); !request) return Error{request.error()};
  return not_available(args.command());
}

Result<std::string> generate_video(const CommandArgs& args, CommandContext&) {
  if (auto request = args.required_record("request", "VideoGenRequest"); !request) return Error{request.error()};
  return not_available(args.command());
}

Result<std::string> proxy_video(const CommandArgs& args, CommandContext&) {
  if (auto url = args.required_string("url"); !url) return Error{url.error()};
  if (auto provider = args.required_string("provider"); !provider) return Error{provider.error()};
  return not_available(args.command());
}

}  // namespace zirvanta::media
