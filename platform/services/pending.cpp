// Services whose operations are not built yet: registered (with their page scripts) so that the
// page meets the permission check first; a granted call gets a clear refusal.
#include "platform/page_scripts.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

namespace {

Service unsupported(std::string name, std::vector<std::string> scripts = {}) {
  return Service{std::move(name), std::move(scripts), [](const std::string& operation, CommandCall call, ServiceHost&) {
                   call.reply.reject("The operation " + operation + " is not supported on this platform.");
                 }};
}

}  // namespace

Service opener(bool open_links_on_click) {
  std::vector<std::string> scripts;
  if (open_links_on_click) scripts.emplace_back(page_scripts::opener_links());
  return unsupported("opener", std::move(scripts));
}
Service shell() { return unsupported("shell", {std::string(page_scripts::shell_links())}); }
Service http() { return unsupported("http"); }
Service dialog() { return unsupported("dialog", {std::string(page_scripts::dialogs())}); }
Service fs() { return unsupported("fs"); }
Service store() { return unsupported("store"); }

}  // namespace zirvanta::platform::services
