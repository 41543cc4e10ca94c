#pragma once
// Commands that exist only in test builds, for the end-to-end tests of the bridge.
#include <string_view>

#include "dispatch/command.hpp"

namespace zirvanta {

CommandBody find_test_command(std::string_view name);

}  // namespace zirvanta
