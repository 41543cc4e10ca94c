#include "media/video.hpp"

#include <algorithm>
#include <cstdio>

#include "media/json_walk.hpp"

namespace zirvanta::media {

DataUrlParts split_data_url(const std::string& url) {
  const std::size_t comma = url.find(',');
  if (comma == std::string::npos || url.find(',', comma + 1) != std::string::npos) return {url, "image/png"};
  const std::string head = url.substr(0, std::min(url.find(';'), comma));
  const std::size_t colon = head.find(':');
  if (colon == std::string::npos) return {url.substr(comma + 1), "image/png"};
  const std::size_t end = head.find(':', colon + 1);
  return {url.substr(comma + 1), head.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1)};
}

nlohmann::json openai_video_body(const std::string& model, const std::string& prompt) {
  return {{"model", model}, {"prompt", prompt}, {"size", "1280x720"}};
}

nlohmann::json veo_body(const std::string& prompt, const std::optional<std::string>& image_url,
                        const std::optional<std::string>& aspect_ratio) {
  nlohmann::json instance = {{"prompt", prompt}};
  if (image_url) {
    DataUrlParts image = split_data_url(*image_url);
    instance["image"] = {{"bytesBase64Encoded", image.data}, {"mimeType", image.mime_type}};
  }
  nlohmann::json parameters = {{"sampleCount", 1}};
  if (aspect_ratio) parameters["aspectRatio"] = *aspect_ratio;
  return {{"instances", nlohmann::json::array({instance})}, {"parameters", parameters}};
}

Verdict judge_openai_job(const nlohmann::json& answer) {
  const nlohmann::json& status = member(answer, "status");
  const std::string state = status.is_string() ? status.get<std::string>() : "processing";
  if (state == "completed") {
    const nlohmann::json& url = member(member(answer, "video"), "url");
    return Result<std::string>(url.is_string() ? url.get<std::string>() : std::string());
  }
  if (state == "failed") return Result<std::string>(Error{"Sora generation failed."});
  return std::nullopt;
}

namespace {

// The `uri` of the first element's `video`, when `list` has a first element and that is a text.
const nlohmann::json& first_video_uri(const nlohmann::json& list) {
  return member(member(first(list), "video"), "uri");
}

}  // namespace

Verdict judge_veo_operation(const nlohmann::json& answer) {
  const nlohmann::json& done = member(answer, "done");
  if (!done.is_boolean() || !done.get<bool>()) return std::nullopt;
  const nlohmann::json& response = member(answer, "response");
  print_line("🎉 Job Complete. Response: " + compact(response));
  for (const nlohmann::json* uri : {&first_video_uri(member(member(response, "generateVideoResponse"), "generatedSamples")),
                                    &first_video_uri(member(response, "generatedVideos"))}) {
    if (uri->is_string()) return Result<std::string>(uri->get<std::string>());
  }
  return Result<std::string>(Error{"Video generated but URI not found. Structure: " + compact(response)});
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace zirvanta::media
