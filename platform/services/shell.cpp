// The shell service's one granted operation: open a web, mail or phone address in the system's
// default handler. Nothing here runs a program or a shell.
#include <glib.h>

#include "platform/page_scripts.hpp"
#include "platform/utf8.hpp"
#include "platform/services/services.hpp"
#include "platform/services/system_handler.hpp"

namespace zirvanta::platform::services {

// A web, mail or phone prefix, a word character, then at least one more character on the same
// line. Read by hand: a regular expression recursed once per character of a long address.
bool shell_may_open(const std::string& target) {
  auto is_word = [](char c) { return g_ascii_isalnum(c) || c == '_'; };
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (target.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(target).substr(prefix.size());
    return rest.size() >= 2 && is_word(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
  }
  return false;
}

namespace {

void open(CommandCall call) {
  auto path = address_to_open(CommandArgs("open", call.payload), "path");
  if (!path) {
    call.reply.reject(path.error());
    return;
  }
  if (!shell_may_open(*path)) {
    call.reply.reject("Not allowed to open " + echoed_argument(shown_uri(*path)) + ": it is not a web, mail or phone address");
    return;
  }
  answer_done(call.reply, open_with_system_handler(*path, "shell"));
}

}  // namespace

Service shell() {
  return Service{"shell", {std::string(page_scripts::shell_links())},
                 [](const std::string& operation, CommandCall call, const CallScope&, ServiceHost&) {
                   if (operation == "open") return open(std::move(call));
                   call.reply.reject(unsupported("shell", operation));
                 }};
}

}  // namespace zirvanta::platform::services
