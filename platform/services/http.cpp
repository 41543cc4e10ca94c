// The HTTP fetch service. Its scope allows no URL in this configuration, so every fetch is
// refused; the page fetches with the web view itself.
#include "platform/command_args.hpp"
#include "platform/json_string.hpp"
#include "platform/utf8.hpp"
#include "platform/services/services.hpp"
#include "platform/services/system_handler.hpp"

namespace zirvanta::platform::services {

namespace {

void fetch(CommandCall call, const CallScope& scope) {
  const CommandArgs args("fetch", call.payload);
  const nlohmann::json* config = args.given("clientConfig");
  if (!config || !config->is_object() || !config->contains("url") || !(*config)["url"].is_string()) {
    call.reply.reject(args.error("clientConfig", "expected an object with a `url` text"));
    return;
  }
  const std::string url = (*config)["url"].get<std::string>();
  if (!scope.allows("url", url)) {
    call.reply.reject("url not allowed on the configured scope: " + echoed_argument(shown_uri(url)));
    return;
  }
  call.reply.reject(unsupported("http", "fetch"));
}

}  // namespace

Service http() {
  return Service{"http", {}, [](const std::string& operation, CommandCall call, const CallScope& scope, ServiceHost&) {
                   if (operation == "fetch") return fetch(std::move(call), scope);
                   // No fetch ever starts, so no request id the other operations name exists.
                   if (operation == "fetch_send" || operation == "fetch_cancel" || operation == "fetch_read_body" ||
                       operation == "fetch_cancel_body") {
                     const nlohmann::json* rid = CommandArgs(operation, call.payload).given("rid");
                     call.reply.reject("The request " + (rid ? echoed_argument(compact_json(*rid)) : std::string("(none)")) + " does not exist");
                     return;
                   }
                   call.reply.reject(unsupported("http", operation));
                 }};
}

}  // namespace zirvanta::platform::services
