#pragma once
// Commands that exist only in test builds, for the end-to-end tests of the bridge.
#include <vector>

#include "command/command.hpp"

namespace zirvanta {

std::vector<CommandEntry> test_commands();

}  // namespace zirvanta
