#include "conversation/commands.hpp"

namespace zirvanta::conversation {

// The arguments are read for real; the work arrives with the conversation subsystem.

Result<std::string> stream_text(const CommandArgs& args, CommandContext&) {
  if (auto messages = args.required_record_list("messages", "Message"); !messages) return Error{messages.error()};
  if (auto model = args.required_string("model"); !model) return Error{model.error()};
  if (auto target = args.required_record("target", "ProviderTarget"); !target) return Error{target.error()};
  return not_available(args.command());
}

Result<std::string> generate_title(const CommandArgs& args, CommandContext&) {
  if (auto prompt = args.required_string("prompt"); !prompt) return Error{prompt.error()};
  if (auto model = args.optional_string("model"); !model) return Error{model.error()};
  if (auto provider = args.optional_string("provider"); !provider) return Error{provider.error()};
  return not_available(args.command());
}

Result<std::string> generate_title_with_target(const CommandArgs& args, CommandContext&) {
  if (auto prompt = args.required_string("prompt"); !prompt) return Error{prompt.error()};
  if (auto model = args.required_string("model"); !model) return Error{model.error()};
  if (auto target = args.required_record("target", "ProviderTarget"); !target) return Error{target.error()};
  return not_available(args.command());
}

}  // namespace zirvanta::conversation
