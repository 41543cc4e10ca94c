#pragma once
// The platform's page scripts, compiled in from platform/scripts/*.js.
#include <string_view>

namespace zirvanta::platform::page_scripts {

std::string_view bridge();        // holds the placeholder "@RUN_KEY@"
std::string_view shell_links();
std::string_view opener_links();
std::string_view dialogs();

}  // namespace zirvanta::platform::page_scripts
