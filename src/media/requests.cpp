#include "media/requests.hpp"

#include <algorithm>
#include <vector>

#include "dispatch/command_args.hpp"

namespace zirvanta::media {

namespace {

struct TextField {
  const char* name;
  bool required;  // otherwise null or absent means not given
};

using TextValues = std::vector<std::optional<std::string>>;

// The text members of `record`, in field order; the first problem found is the error.
Result<TextValues> read_text_record(const nlohmann::json& value, const std::string& record, const std::vector<TextField>& fields) {
  TextValues values(fields.size());
  auto take = [&](std::size_t i, const nlohmann::json& member) -> std::optional<std::string> {
    if (!fields[i].required && member.is_null()) return std::nullopt;
    if (!member.is_string()) return invalid_type(member, "a string");
    values[i] = member.get<std::string>();
    return std::nullopt;
  };
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {  // ascending key order
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (member.key() != fields[i].name) continue;
        if (auto error = take(i, *member)) return Error{*error};
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !values[i]) return Error{std::string("missing field `") + fields[i].name + "`"};
    }
    return values;
  }
  if (!value.is_array()) return Error{invalid_type(value, "struct " + record)};
  for (std::size_t i = 0; i < std::min(value.size(), fields.size()); ++i) {
    if (auto error = take(i, value[i])) return Error{*error};
  }
  const std::string length = "invalid length " + std::to_string(value.size()) + ", expected ";
  if (value.size() < fields.size()) return Error{length + "struct " + record + " with " + std::to_string(fields.size()) + " elements"};
  if (value.size() > fields.size()) return Error{length + "fewer elements in array"};
  return values;
}

}  // namespace

Result<ImageGenRequest> read_image_gen_request(const nlohmann::json& value) {
  auto read = read_text_record(value, "ImageGenRequest", {{"prompt", true}, {"model", true}, {"provider", true}});
  if (!read) return Error{read.error()};
  TextValues& v = *read;
  return ImageGenRequest{std::move(*v[0]), std::move(*v[1]), std::move(*v[2])};
}

Result<VideoGenRequest> read_video_gen_request(const nlohmann::json& value) {
  auto read = read_text_record(value, "VideoGenRequest",
                               {{"prompt", true}, {"model", true}, {"provider", true}, {"image_url", false}, {"aspect_ratio", false}});
  if (!read) return Error{read.error()};
  TextValues& v = *read;
  return VideoGenRequest{std::move(*v[0]), std::move(*v[1]), std::move(*v[2]), std::move(v[3]), std::move(v[4])};
}

}  // namespace zirvanta::media
