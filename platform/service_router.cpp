/*
 * Sends each page call either to the program's handler or, after a permission check, to a
 * registered service. Services sit in a map for lookup by name, with a separate list keeping their
 * registration order for scripts.
 */
#include "platform/service_router.hpp"

namespace zirvanta::platform {

ServiceRouter::ServiceRouter(std::vector<Service> services, InvokeHandler handler) : handler_(std::move(handler)) {
  for (Service& service : services) {
    order_.push_back(service.name);
    services_.emplace(service.name, std::move(service));
  }
}

std::vector<std::string> ServiceRouter::page_scripts() const {
  std::vector<std::string> scripts;
  for (const std::string& name : order_) {
    const Service& service = services_.at(name);
    scripts.insert(scripts.end(), service.page_scripts.begin(), service.page_scripts.end());
  }
  return scripts;
}

void ServiceRouter::route(CommandCall call, ServiceHost& host) const {
  // Comparing with 0 accepts the prefix at the very start; "my-plugin:x" goes to the program's
  // handler.
  if (call.name.rfind("plugin:", 0) != 0) {
    if (!handler_ || !handler_(std::move(call))) call.reply.reject("Command " + call.name + " not found");
    return;
  }
  std::optional<ServiceCommand> command = parse_service_command(call.name);
  auto service = command ? services_.find(command->service) : services_.end();
  std::optional<CallScope> scope;
  if (service != services_.end()) {
    scope = host.context().authority.check(*command, Caller{call.window_label, call.origin, call.top_frame});
  }
  // A malformed name, an unknown service and a denied permission all arrive without a scope and
  // get the same refusal.
  if (!scope) {
    call.reply.reject(PermissionAuthority::refusal(call.name));
    return;
  }
  service->second.handle(command->operation, std::move(call), *scope, host);
}

}  // namespace zirvanta::platform
