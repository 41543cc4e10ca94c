// The URL opener: links the page hands over open in the system's default handler, within the
// URL scope of the capability.
#include "platform/page_scripts.hpp"
#include "platform/utf8.hpp"
#include "platform/services/services.hpp"
#include "platform/services/system_handler.hpp"

namespace zirvanta::platform::services {

namespace {

void open_url(CommandCall call, const CallScope& scope) {
  auto url = address_to_open(CommandArgs("open_url", call.payload), "url");
  if (!url) {
    call.reply.reject(url.error());
    return;
  }
  if (!scope.allows("url", *url)) {
    call.reply.reject("Not allowed to open url " + echoed_argument(shown_uri(*url)));
    return;
  }
  answer_done(call.reply, open_with_system_handler(*url, "opener"));
}

}  // namespace

Service opener(bool open_links_on_click) {
  std::vector<std::string> scripts;
  if (open_links_on_click) scripts.emplace_back(page_scripts::opener_links());
  return Service{"opener", std::move(scripts), [](const std::string& operation, CommandCall call, const CallScope& scope, ServiceHost&) {
                   if (operation == "open_url") return open_url(std::move(call), scope);
                   call.reply.reject(unsupported("opener", operation));
                 }};
}

}  // namespace zirvanta::platform::services
