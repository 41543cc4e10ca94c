#pragma once
// The platform's page scripts, compiled in from platform/scripts/*.js.
#include <string>
#include <string_view>

namespace zirvanta::platform::page_scripts {

std::string_view bridge();        // holds the placeholder "@RUN_KEY@"
std::string_view shell_links();
std::string_view opener_links();
std::string_view dialogs();

/// A script as it is injected: the list `["@OUTSIDE_SCHEMES@"]` becomes the schemes of
/// platform/protocol.hpp and "@REPLY_BYTES_URL@" the address of waiting bytes answers, so the
/// scripts keep no copy of their own.
std::string with_protocol(std::string_view script);

/// The bridge script holding this run's key.
std::string bridge_with_key(const std::string& run_key);

}  // namespace zirvanta::platform::page_scripts
