#pragma once
// The one door from the app to the user's default handlers (browser, mail, telephony).
#include <string>

#include "platform/result.hpp"

namespace zirvanta::platform::services {

/// Only these schemes ever leave the app.
bool is_outside_scheme(const std::string& uri);

/// Checks that `uri` is a well-formed http, https, mailto or tel URI without blanks or control
/// bytes, then hands it to the system's default handler as a URI (no shell, no command line).
/// `by` names the caller for the test record.
Result<Unit> open_with_system_handler(const std::string& uri, const char* by);

}  // namespace zirvanta::platform::services
