#include "dispatch/dispatch.hpp"

#include "conversation/commands.hpp"
#include "credentials/commands.hpp"
#include "media/commands.hpp"
#include "platform/tasks.hpp"
#ifdef ZIRVANTA_TEST_BUILD
#include "dispatch/test_commands.hpp"
#endif

namespace zirvanta {

CommandBody find_command(std::string_view name) {
  // Only names of the same length are compared, in table order.
  switch (name.size()) {
    case 11:
      if (name == "stream_text") return &conversation::stream_text;
      if (name == "proxy_video") return &media::proxy_video;
      if (name == "get_api_key") return &credentials::get_api_key;
      break;
    case 12:
      if (name == "save_api_key") return &credentials::save_api_key;
      break;
    case 14:
      if (name == "generate_title") return &conversation::generate_title;
      if (name == "generate_image") return &media::generate_image;
      if (name == "generate_video") return &media::generate_video;
      break;
    case 19:
      if (name == "verify_provider_key") return &credentials::verify_provider_key;
      break;
    case 26:
      if (name == "generate_title_with_target") return &conversation::generate_title_with_target;
      break;
    case 29:
      if (name == "list_openai_compatible_models") return &credentials::list_openai_compatible_models;
      break;
    case 33:
      if (name == "verify_openai_compatible_provider") return &credentials::verify_openai_compatible_provider;
      break;
    default:
      break;
  }
#ifdef ZIRVANTA_TEST_BUILD
  return find_test_command(name);
#else
  return nullptr;
#endif
}

void spawn_command_task(platform::CommandCall call, CommandBody body) {
  platform::spawn_task([call = std::move(call), body]() mutable {
    CommandContext context{call.events};
    CommandArgs args(call.name, call.payload);
    Result<std::string> result = Error{""};
    try {
      result = body(args, context);
    } catch (...) {
      result = Error{platform::exception_text(std::current_exception())};
    }
    if (result) {
      call.reply.resolve(std::move(*result));
    } else {
      call.reply.reject(result.error());
    }
  });
}

bool invoke_handler(platform::CommandCall&& call) {
  CommandBody body = find_command(call.name);
  if (!body) return false;
  spawn_command_task(std::move(call), body);
  return true;
}

}  // namespace zirvanta
