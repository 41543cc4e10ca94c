#pragma once
// The platform services the page reaches as "plugin:" + service + "|" + operation.
#include "platform/app.hpp"

namespace zirvanta::platform::services {

Service event();  // always present: events from native code to the page
Service opener(bool open_links_on_click);
Service shell();
Service http();
Service dialog();
Service fs();
Service store();

}  // namespace zirvanta::platform::services
