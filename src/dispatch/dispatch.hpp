#pragma once
#include <string_view>

#include "dispatch/command.hpp"

namespace zirvanta {

/// The body of the program command named exactly `name`, or null.
CommandBody find_command(std::string_view name);

/// Runs `body` for `call` on its own detached task; the task answers the call exactly once.
void spawn_command_task(platform::CommandCall call, CommandBody body);

/// The handler of every page call that names no platform service.
bool invoke_handler(platform::CommandCall&& call);

}  // namespace zirvanta
