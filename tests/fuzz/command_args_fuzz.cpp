// The argument reader on any call payload: every argument, read as a text, an optional text, a
// provider id or any of the records, is either read or rejected with one argument error naming it
// and the command; the value an error echoes is cut short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "conversation/message.hpp"
#include "media/requests.hpp"
#include "platform/command_args.hpp"

namespace {

using namespace zirvanta;
using namespace zirvanta::conversation;
using namespace zirvanta::media;

void require(bool condition) {
  if (!condition) std::abort();
}

template <typename T>
void require_argument_error(const Result<T>& read, const std::string& key) {
  if (read) return;
  require(std::string_view(read.error()).starts_with("invalid args `" + key + "` for command `fuzz`: "));
}

void read_every_way(const CommandArgs& args, const std::string& key) {
  require_argument_error(args.required_string(key), key);
  require_argument_error(args.optional_string(key), key);
  require_argument_error(args.required_provider_id(key), key);
  require_argument_error(args.optional_provider_id(key), key);
  // An id that reads holds no control character.
  if (auto id = args.required_provider_id(key)) require(!has_control_character(*id));
  require_argument_error(args.required_value(key), key);
  require_argument_error(args.record(key, &read_message_list), key);
  require_argument_error(args.record(key, &read_provider_target), key);
  require_argument_error(args.record(key, &read_image_gen_request), key);
  require_argument_error(args.record(key, &read_video_gen_request), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Payload payload;
  payload.json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (payload.json.is_discarded()) {
    // Not JSON: the call's body as raw bytes.
    payload.is_bytes = true;
    payload.bytes.assign(data, data + size);
    payload.json = nlohmann::json::object();
  }
  const std::string command = "fuzz";
  CommandArgs args(command, payload);
  read_every_way(args, "absent");
  if (payload.json.is_object()) {
    for (const auto& member : payload.json.items()) {
      const std::string found = describe_found(member.value());
      require(!found.empty());
      // An echoed text is cut: 200 characters, each escaped in at most 8 bytes, and "…".
      require(found.size() <= std::string_view("string \"\"").size() + 200 * 8 + 3);
      read_every_way(args, member.key());
    }
  }
  return 0;
}
