#include <string>

#include "platform/services/args.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

namespace {

void handle(const std::string& operation, CommandCall call, const CallScope&, ServiceHost& host) {
  const nlohmann::json* event = member(call, "event");
  if (!event || !event->is_string()) {
    call.reply.reject(invalid_arg("event", operation, "expected an event name"));
    return;
  }
  const std::string name = event->get<std::string>();
  if (operation == "listen") {
    auto handler = id_arg(call, "handler");
    if (!handler) {
      call.reply.reject(invalid_arg("handler", "listen", "expected a callback id"));
      return;
    }
    call.reply.resolve(std::to_string(host.listen(name, *handler)));
  } else if (operation == "unlisten") {
    if (auto id = id_arg(call, "eventId")) host.unlisten(name, *id);
    call.reply.resolve("null");
  } else if (operation == "emit" || operation == "emit_to") {
    const nlohmann::json* payload = member(call, "payload");
    host.events()->emit(name, payload ? compact_json(*payload) : "null");
    call.reply.resolve("null");
  } else {
    call.reply.reject("Command plugin:event|" + operation + " not found");
  }
}

}  // namespace

Service event() { return Service{"event", {}, &handle}; }

}  // namespace zirvanta::platform::services
