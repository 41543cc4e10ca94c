// The record readers on any JSON value: each either reads the record or gives one of the reader's
// texts, and what it read reads back the same from the record's own object form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "conversation/message.hpp"
#include "media/requests.hpp"

namespace {

using nlohmann::json;
using namespace zirvanta;
using namespace zirvanta::conversation;
using namespace zirvanta::media;

void require(bool condition) {
  if (!condition) std::abort();
}

// A successful read passes here unexamined. A failed one must begin with one of these four
// prefixes, so an error text of any other shape aborts the run.
template <typename T>
void require_reader_text(const Result<T>& read) {
  if (read) return;
  std::string_view text = read.error();
  require(text.starts_with("missing field `") || text.starts_with("invalid type: ") ||
          text.starts_with("invalid length ") || text.starts_with("invalid value: "));
}

// Absent text becomes an explicit JSON null instead of a left-out member, so the round trips below
// also need the readers to take null as "no value".
json optional(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Tries one value against all the record readers in turn. Most values fit few of them, so a failed
// read is a normal result; only an unexpected error text or a record that changes on rereading
// aborts.
void check(const json& value) {
  auto message = read_message(value);
  require_reader_text(message);
  if (message) {
    auto again = read_message(message_to_json(*message));
    require(again && again->role == message->role && again->content == message->content);
  }

  auto messages = read_message_list(value);
  require_reader_text(messages);
  if (messages) {
    auto again = read_message_list(json_array_of_messages(*messages));
    // Only the sizes are compared here. When the input itself is an array, the entry point passes
    // each element to this function again, and the single-message check compares role and content.
    require(again && again->size() == messages->size());
  }

  auto target = read_provider_target(value);
  require_reader_text(target);
  if (target) {
    auto again = read_provider_target(json{{"providerId", target->provider_id}, {"baseUrl", optional(target->base_url)}});
    require(again && again->provider_id == target->provider_id && again->base_url == target->base_url);
  }

  auto image = read_image_gen_request(value);
  require_reader_text(image);
  if (image) {
    // The record is written back as an array in the order prompt, model, provider, so this round
    // trip holds only if the reader also accepts fields by position. The video request below goes
    // back as an object with named members.
    auto again = read_image_gen_request(json::array({image->prompt, image->model, image->provider}));
    require(again && again->prompt == image->prompt && again->model == image->model &&
            again->provider == image->provider);
  }

  auto video = read_video_gen_request(value);
  require_reader_text(video);
  if (video) {
    auto again = read_video_gen_request(json{{"prompt", video->prompt},
                                             {"model", video->model},
                                             {"provider", video->provider},
                                             {"image_url", optional(video->image_url)},
                                             {"aspect_ratio", optional(video->aspect_ratio)}});
    require(again && again->prompt == video->prompt && again->image_url == video->image_url &&
            again->aspect_ratio == video->aspect_ratio);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The null is an absent parser callback and the false turns exceptions off, so malformed input
  // comes back as a discarded value instead of throwing.
  json value = json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  check(value);
  // Each element and member too, so nested records get read as well.
  if (value.is_structured()) {
    // Iterating a JSON object yields its member values, not its keys. This goes one level down:
    // for {"a": [{"b": 1}]} the whole object and the array are checked, but {"b": 1} is not passed
    // in by itself.
    for (const json& inner : value) check(inner);
  }
  return 0;
}
