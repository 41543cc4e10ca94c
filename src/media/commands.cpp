/*
 * Joins the command table to the media code. Each command has a read function that builds its
 * argument record from the call, and a body that hands that record and the context's services to
 * the image or video code. Errors come back as Result failures from either step. The two
 * generators answer a JSON string, the proxied video its plain bytes.
 */
#include "media/commands.hpp"

#include "media/image.hpp"
#include "media/json_walk.hpp"
#include "media/video.hpp"
#include "media/video_download.hpp"

namespace zirvanta::media {

Result<GenerateImageArgs> GenerateImageArgs::read(const CommandArgs& args) {
  return gather<GenerateImageArgs>(args.record("request", &read_image_gen_request));
}

Result<GenerateVideoArgs> GenerateVideoArgs::read(const CommandArgs& args) {
  return gather<GenerateVideoArgs>(args.record("request", &read_video_gen_request));
}

Result<ProxyVideoArgs> ProxyVideoArgs::read(const CommandArgs& args) {
  return gather<ProxyVideoArgs>(args.required_string("url"), args.required_provider_id("provider"));
}

namespace {

// Quotes and escapes a successful text as JSON; a failure passes through with its text untouched.
Result<std::string> as_json_string(const Result<std::string>& answer) {
  if (!answer) return answer.failure();
  return compact_json(nlohmann::json(*answer));
}

}  // namespace

Result<std::string> generate_image(const GenerateImageArgs& args, CommandContext& context) {
  return as_json_string(generate_image_data_url(context.services, args.request));
}

Result<std::string> generate_video(const GenerateVideoArgs& args, CommandContext& context) {
  return as_json_string(generate_video_url(context.services, args.request));
}

// No as_json_string here: a JSON string has to be valid UTF-8, which video bytes are not.
Result<std::string> proxy_video(const ProxyVideoArgs& args, CommandContext& context) {
  return proxy_video_bytes(context.services, args.url, args.provider);
}

}  // namespace zirvanta::media
