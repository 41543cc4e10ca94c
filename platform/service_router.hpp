#pragma once
// Where a page call goes: a "plugin:" name to its platform service once the permission check has
// passed (the service gets the scope the grant brings), any other name to the program's command
// dispatch. No GTK here: testable without a window.
#include <map>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/service_host.hpp"

namespace zirvanta::platform {

class ServiceRouter {
 public:
  ServiceRouter(std::vector<Service> services, InvokeHandler handler);

  /// Answers or hands on `call`; every call it gets is answered exactly once.
  void route(CommandCall call, ServiceHost& host) const;

  /// The services' page scripts, in the order the services were registered.
  std::vector<std::string> page_scripts() const;

 private:
  std::vector<std::string> order_;
  std::map<std::string, Service> services_;
  InvokeHandler handler_;
};

}  // namespace zirvanta::platform
