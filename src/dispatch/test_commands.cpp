#include "dispatch/test_commands.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zirvanta {

namespace {

std::int64_t integer_arg(const CommandArgs& args, const char* key, std::int64_t fallback) {
  auto value = args.required_value(key);
  return value && value->is_number_integer() ? value->get<std::int64_t>() : fallback;
}

// Emits `count` events named `event` (payload: their index, or with `pad` > 0 the index and a
// text of `pad` bytes as [index, "xx..."]), then answers the count.
Result<std::string> test_emit_events(const CommandArgs& args, CommandContext& context) {
  ZIRVANTA_TRY(event, args.required_string("event"));
  std::int64_t count = integer_arg(args, "count", 0);
  const std::int64_t pad = integer_arg(args, "pad", 0);
  const std::string padding = pad > 0 ? ",\"" + std::string(static_cast<std::size_t>(pad), 'x') + "\"]" : "";
  for (std::int64_t i = 0; i < count; ++i)
    context.events->emit(*event, pad > 0 ? "[" + std::to_string(i) + padding : std::to_string(i));
  return std::to_string(count);
}

// Answers `value` unchanged, at once.
Result<std::string> test_echo(const CommandArgs& args, CommandContext&) {
  auto value = args.required_value("value");
  return value ? value->dump() : "null";
}

// Sleeps `ms` milliseconds, then answers `value` unchanged.
Result<std::string> test_sleep(const CommandArgs& args, CommandContext& context) {
  std::this_thread::sleep_for(std::chrono::milliseconds(integer_arg(args, "ms", 0)));
  return test_echo(args, context);
}

Result<std::string> test_throw(const CommandArgs&, CommandContext&) {
  throw std::runtime_error("the test command threw");
}

}  // namespace

std::vector<CommandEntry> test_commands() {
  return {{"test_emit_events", &test_emit_events}, {"test_sleep", &test_sleep},
          {"test_echo", &test_echo, AnswerForm::json, Runs::shared_thread}, {"test_throw", &test_throw}};
}

}  // namespace zirvanta
