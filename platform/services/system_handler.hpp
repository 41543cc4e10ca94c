#pragma once
// The one door from the app to the user's default handlers (browser, mail, telephony).
#include <string>
#include <string_view>

#include "platform/command_args.hpp"
#include "platform/result.hpp"

namespace zirvanta::platform::services {

/// Only the schemes of platform/protocol.hpp ever leave the app.
bool is_outside_scheme(const std::string& uri);

/// Checks that `uri` is a well-formed http, https, mailto or tel URI without blanks or control
/// bytes, then hands it to the system's default handler as a URI (no shell, no command line).
/// A mail address loses its attachment parameters: some mail clients attach the local file they
/// name. `by` names the caller for the test record.
Result<Unit> open_with_system_handler(const std::string& uri, const char* by);

/// The address argument `key` of a call that opens it. A call naming a program to open "with" is
/// refused: that would be a command line, and only the default handler is used.
Result<std::string> address_to_open(const CommandArgs& args, const std::string& key);

/// `uri` as an error text may show it: the value of a `key` query parameter is left out.
std::string shown_uri(std::string_view uri);

/// A mailto address without the query parameters that name attachments.
std::string without_attachments(std::string_view mailto);

}  // namespace zirvanta::platform::services
