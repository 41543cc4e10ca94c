// Each platform service's argument reading on arbitrary JSON: the first byte picks a service
// and operation, the rest is the call's arguments as the page would send them. No window
// exists, nothing reaches the desktop (launches are recorded to /dev/null), and no call may
// crash, throw or stay unanswered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/permissions.hpp"
#include "platform/page_json.hpp"
#include "platform/service_host.hpp"
#include "platform/services/dialog_options.hpp"
#include "platform/services/file_write.hpp"
#include "platform/services/resources.hpp"
#include "platform/services/services.hpp"
#include "platform/services/test_hooks.hpp"

using namespace zirvanta;

namespace {

// The least a service needs from its host: a real permission authority in the context, a null
// window, the same listener id 1 for each registration, and a sink that drops events.
class Host : public platform::ServiceHost {
 public:
  Host() { context_.authority = permission_authority(); }
  const platform::AppContext& context() const override { return context_; }
  GtkWindow* window() const override { return nullptr; }
  unsigned listen(const std::string&, unsigned) override { return 1; }
  void unlisten(const std::string&, unsigned) override {}
  std::shared_ptr<platform::EventSink> events() override { return events_; }

 private:
  struct Sink : platform::EventSink {
    void emit(const std::string&, const std::string&) override {}
  };
  platform::AppContext context_;
  std::shared_ptr<Sink> events_ = std::make_shared<Sink>();
};

// Notes that an answer came, whichever form it takes and whether it reports success or failure.
// The flag belongs to the caller and must outlive any reply sent through this channel.
struct Answered : platform::ReplyChannel {
  explicit Answered(bool* flag) : flag(flag) {}
  void send(bool, std::string) override { *flag = true; }
  void send_bytes(std::string) override { *flag = true; }
  bool* flag;
};

// Points into World's service vector, so a target stays valid only while that vector neither grows
// nor is destroyed.
struct Target {
  const platform::Service* service;
  const char* operation;
};

struct World {
  Host host;
  std::vector<platform::Service> services;
  std::vector<Target> targets;

  World() {
    platform::test_hooks::configure({"", "/dev/null"});
    // The store and resources services get the same table, so both work on one set of entries.
    auto table = std::make_shared<platform::services::ResourceTable>();
    services = platform::services::core();
    services.push_back(platform::services::opener(true));
    services.push_back(platform::services::shell());
    services.push_back(platform::services::http());
    services.push_back(platform::services::fs(std::make_shared<platform::services::WritablePaths>()));
    services.push_back(platform::services::store(table));
    services.push_back(platform::services::resources(table));
    const std::pair<const char*, std::vector<const char*>> operations[] = {
        {"event", {"listen", "unlisten", "emit", "emit_to"}},
        {"app", {"name", "version"}},
        {"path", {"join", "resolve", "basename", "dirname", "extname", "is_absolute", "normalize"}},
        {"window", {"monitor_from_point", "title", "get_all_windows"}},
        {"webview", {"webview_size", "get_all_webviews"}},
        {"opener", {"open_url"}},
        {"shell", {"open"}},
        {"http", {"fetch", "fetch_send"}},
        {"fs", {"write_text_file", "read_text_file", "exists"}},
        {"store", {"load", "get_store", "set", "get", "has", "delete", "entries", "length"}},
        {"resources", {"close"}},
    };
    // Runs after the last push_back, because growing the vector would move the services and leave
    // the stored pointers dangling. A listed name that matches no service adds no targets.
    for (const auto& [name, ops] : operations) {
      for (const platform::Service& service : services) {
        if (service.name != name) continue;
        for (const char* op : ops) targets.push_back({&service, op});
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the whole process, so whatever state the services hold
  // carries over from one input to the next.
  static World world;
  // The selector byte must exist: without this check, data[0] would be read from nothing and size
  // - 1 would wrap to a huge length.
  if (size == 0) return 0;
  auto parsed = platform::parse_page_json(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), "The arguments");
  if (!parsed) return 0;
  nlohmann::json args = std::move(*parsed);

  // The dialogs show GTK windows: their option reader is tried on its own.
  if (data[0] == 0xff) {
    (void)platform::services::file_choice(args, false, "/tmp");
    (void)platform::services::file_choice(args, true, "/tmp");
    // Returning here keeps selector 255 for the dialog options; it never reaches the modulo below.
    return 0;
  }
  // The modulo lets any other byte pick a target. If each listed name matches one service there
  // are 34 targets, and byte 40 gives index 6, which is "join" of the path service: event takes
  // indexes 0 to 3 and app 4 and 5.
  const Target& target = world.targets[data[0] % world.targets.size()];
  platform::CommandCall call;
  // Gives names such as "plugin:fs|exists", the form in which the authority is asked about the
  // call below.
  call.name = "plugin:" + target.service->name + "|" + target.operation;
  call.window_label = "main";
  call.origin = "app://localhost";
  // An object member called "__headers" switches the call to the raw-bytes form. Its string values
  // become headers, other values are skipped, and the remaining arguments are not put into the
  // payload. Any other input is sent whole as JSON.
  if (args.is_object() && args.contains("__headers") && args["__headers"].is_object()) {
    for (auto& [name, value] : args["__headers"].items()) {
      if (value.is_string()) call.headers[name] = value.get<std::string>();
    }
    call.payload.is_bytes = true;
  } else {
    call.payload.json = std::move(args);
  }
  bool answered = false;
  call.reply = platform::Responder(std::make_unique<Answered>(&answered));
  // If the authority gives no scope, an empty one is used and the call still goes ahead, so
  // argument reading is exercised for refused calls too. This has to come before the call is moved
  // into the handler, since it reads the call's name, label and origin.
  const platform::CallScope scope =
      world.host.context().authority.check(call.name, {call.window_label, call.origin, true}).value_or(platform::CallScope{});
  target.service->handle(target.operation, std::move(call), scope, world.host);
  if (!answered) std::abort();  // every call settles (none of these start a task)
  return 0;
}
