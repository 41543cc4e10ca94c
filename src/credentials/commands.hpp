#pragma once
// The provider-key commands.
#include "dispatch/command.hpp"

namespace zirvanta::credentials {

Result<std::string> get_api_key(const CommandArgs& args, CommandContext& context);
Result<std::string> save_api_key(const CommandArgs& args, CommandContext& context);
Result<std::string> verify_provider_key(const CommandArgs& args, CommandContext& context);
Result<std::string> verify_openai_compatible_provider(const CommandArgs& args, CommandContext& context);
Result<std::string> list_openai_compatible_models(const CommandArgs& args, CommandContext& context);

}  // namespace zirvanta::credentials
