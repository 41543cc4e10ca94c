/*
 * Finds commands by name and runs each accepted call as a task. The dispatcher looks the name up
 * in its table and hands the call, the row and the services to `spawn_command_task`, which chooses
 * how the task runs, calls the body and passes the outcome to the call's reply. The services are
 * shared, so a task may outlive the dispatcher that started it.
 */
#include "dispatch/dispatch.hpp"

#include "conversation/commands.hpp"
#include "credentials/commands.hpp"
#include "media/commands.hpp"
#include "platform/tasks.hpp"
#ifdef ZIRVANTA_TEST_BUILD
#include "dispatch/test_commands.hpp"
#endif

namespace zirvanta {

std::vector<CommandEntry> program_commands() {
  std::vector<CommandEntry> table = {
      {"stream_text", with_args(&conversation::stream_text)},
      {"proxy_video", with_args(&media::proxy_video), AnswerForm::bytes},
      {"get_api_key", with_args(&credentials::get_api_key), AnswerForm::json, Runs::shared_thread},
      {"save_api_key", with_args(&credentials::save_api_key), AnswerForm::json, Runs::shared_thread},
      {"generate_title", with_args(&conversation::generate_title)},
      {"generate_image", with_args(&media::generate_image)},
      {"generate_video", with_args(&media::generate_video)},
      {"verify_provider_key", with_args(&credentials::verify_provider_key)},
      {"generate_title_with_target", with_args(&conversation::generate_title_with_target)},
      {"list_openai_compatible_models", with_args(&credentials::list_openai_compatible_models)},
      {"verify_openai_compatible_provider", with_args(&credentials::verify_openai_compatible_provider)},
  };
#ifdef ZIRVANTA_TEST_BUILD
  // Lookup takes the first match, so a test command appended here cannot replace a program command
  // of the same name.
  for (CommandEntry& entry : test_commands()) table.push_back(std::move(entry));
#endif
  return table;
}

Dispatcher::Dispatcher(Services services, std::vector<CommandEntry> commands)
    : services_(std::make_shared<const Services>(std::move(services))), commands_(std::move(commands)) {}

// The pointer leads into the dispatcher's own table and is valid only as long as that table.
const CommandEntry* Dispatcher::entry(std::string_view name) const {
  for (const CommandEntry& entry : commands_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

const CommandBody* Dispatcher::find(std::string_view name) const {
  const CommandEntry* found = entry(name);
  return found ? &found->body : nullptr;
}

bool Dispatcher::operator()(platform::CommandCall&& call) const {
  const CommandEntry* command = entry(call.name);
  if (!command) return false;
  // The row is copied into the task, which therefore does not depend on the table. The call is
  // moved only after the lookup succeeded, so a refused one stays intact.
  spawn_command_task(std::move(call), *command, services_);
  return true;
}

void spawn_command_task(platform::CommandCall call, CommandEntry command, std::shared_ptr<const Services> services) {
  // Read first, because the capture below moves `command` away.
  const Runs runs = command.runs;
  auto task = [call = std::move(call), command = std::move(command), services = std::move(services)]() mutable {
    CommandContext context{call.events, *services};
    CommandArgs args(call.name, call.payload);
    // A placeholder that lets the result outlive the try block; either the body or the catch
    // overwrites it.
    Result<std::string> result = Error{""};
    try {
      // An exception from the body becomes a rejection with its text, so the page still gets an
      // answer.
      result = command.body(args, context);
    } catch (...) {
      result = Error{platform::exception_text(std::current_exception())};
    }
    if (result && command.answer == AnswerForm::bytes) {
      call.reply.resolve_bytes(std::move(*result));
    } else if (result) {
      call.reply.resolve(std::move(*result));
    } else {
      call.reply.reject(result.error());
    }
  };
  // A task that cannot start is dropped here, and its call is answered with an error.
  if (runs == Runs::shared_thread) {
    platform::run_short_task(std::move(task));
  } else {
    platform::spawn_task(std::move(task));
  }
}

}  // namespace zirvanta
