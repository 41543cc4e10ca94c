/*
 * Turns the page's event calls into calls on the host: listen and unlisten manage subscriptions,
 * and the emit operations hand the event to the host's sender. The event name is read first
 * because each operation needs it, so a call without one is rejected before the host is touched.
 */
#include <string>

#include "platform/command_args.hpp"
#include "platform/json_string.hpp"
#include "platform/service_host.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

namespace {

void handle(const std::string& operation, CommandCall call, const CallScope&, ServiceHost& host) {
  const CommandArgs args(operation, call.payload);
  auto event = args.text("event");
  if (!event) {
    call.reply.reject(args.error("event", "expected an event name"));
    return;
  }
  const std::string name = *event;
  if (operation == "listen") {
    auto handler = args.id("handler");
    if (!handler) {
      call.reply.reject(args.error("handler", "expected a callback id"));
      return;
    }
    call.reply.resolve(std::to_string(host.listen(name, *handler)));
  } else if (operation == "unlisten") {
    // When no eventId can be read, nothing is removed and the call still resolves.
    if (auto id = args.id("eventId")) host.unlisten(name, *id);
    call.reply.resolve("null");
  } else if (operation == "emit" || operation == "emit_to") {
    const nlohmann::json* payload = args.given("payload");
    // Without a payload the text null goes out, so the event still carries valid JSON.
    host.events()->emit(name, payload ? compact_json(*payload) : "null");
    call.reply.resolve("null");
  } else {
    call.reply.reject("Command plugin:event|" + operation + " not found");
  }
}

}  // namespace

Service event() { return Service{"event", {}, &handle}; }

}  // namespace zirvanta::platform::services
