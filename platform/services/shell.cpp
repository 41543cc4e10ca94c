// The shell service's one granted operation: open a web, mail or phone address in the system's
// default handler. Nothing here runs a program or a shell.
#include <regex>

#include "platform/page_scripts.hpp"
#include "platform/services/args.hpp"
#include "platform/services/services.hpp"
#include "platform/services/system_handler.hpp"

namespace zirvanta::platform::services {

bool shell_may_open(const std::string& target) {
  static const std::regex kOpenable(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(target, kOpenable);
}

namespace {

void open(CommandCall call) {
  auto path = text_arg(call, "path");
  if (!path) {
    call.reply.reject(invalid_arg("path", "open", "command open missing required key path"));
    return;
  }
  if (names_a_program(call)) {
    call.reply.reject("Opening with a named program is not supported; links open in the default handler.");
    return;
  }
  if (!shell_may_open(*path)) {
    call.reply.reject("Not allowed to open " + *path + ": it is not a web, mail or phone address");
    return;
  }
  answer_done(call.reply, open_with_system_handler(*path, "shell"));
}

}  // namespace

Service shell() {
  return Service{"shell", {std::string(page_scripts::shell_links())},
                 [](const std::string& operation, CommandCall call, ServiceHost&) {
                   if (operation == "open") return open(std::move(call));
                   call.reply.reject(unsupported("shell", operation));
                 }};
}

}  // namespace zirvanta::platform::services
