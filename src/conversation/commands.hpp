#pragma once
// The chat and title commands.
#include "dispatch/command.hpp"

namespace zirvanta::conversation {

Result<std::string> stream_text(const CommandArgs& args, CommandContext& context);
Result<std::string> generate_title(const CommandArgs& args, CommandContext& context);
Result<std::string> generate_title_with_target(const CommandArgs& args, CommandContext& context);

}  // namespace zirvanta::conversation
