#include "media/commands.hpp"

#include "media/image.hpp"
#include "media/json_walk.hpp"
#include "media/requests.hpp"
#include "media/video.hpp"
#include "media/video_download.hpp"

namespace zirvanta::media {

namespace {

// The `request` argument read by `reader`; its error follows the argument error of "request".
template <typename T>
Result<T> request_arg(const CommandArgs& args, Result<T> (*reader)(const nlohmann::json&)) {
  Result<nlohmann::json> value = args.required_value("request");
  if (!value) return Error{value.error()};
  Result<T> read = reader(*value);
  if (!read) return Error{args.error("request", read.error())};
  return read;
}

Result<std::string> as_json_string(const Result<std::string>& answer) {
  if (!answer) return Error{answer.error()};
  return compact(nlohmann::json(*answer));
}

}  // namespace

Result<std::string> generate_image(const CommandArgs& args, CommandContext& context) {
  Result<ImageGenRequest> request = request_arg(args, &read_image_gen_request);
  if (!request) return Error{request.error()};
  return as_json_string(generate_image_data_url(context.services, *request));
}

Result<std::string> generate_video(const CommandArgs& args, CommandContext& context) {
  Result<VideoGenRequest> request = request_arg(args, &read_video_gen_request);
  if (!request) return Error{request.error()};
  return as_json_string(generate_video_url(context.services, *request));
}

Result<std::string> proxy_video(const CommandArgs& args, CommandContext& context) {
  Result<std::string> url = args.required_string("url");
  if (!url) return Error{url.error()};
  if (auto provider = args.required_string("provider"); !provider) return Error{provider.error()};  // required, not used
  return proxy_video_bytes_json(context.services, *url);
}

}  // namespace zirvanta::media
