#pragma once
// Our desktop application framework: a builder of services and a command handler, run with the
// compiled-in context on a GtkApplication with one WebKit web view per window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.hpp"
#include "platform/ipc.hpp"
#include "platform/permissions.hpp"
#include "platform/result.hpp"

namespace zirvanta::platform {

class ServiceHost;

/// A platform service, reached from the page as "plugin:" + name + "|" + operation. The router
/// checks the grant once and hands the service the scope the passing call brings.
struct Service {
  using Handle = std::function<void(const std::string& operation, CommandCall call, const CallScope& scope, ServiceHost& host)>;
  std::string name;
  std::vector<std::string> page_scripts;  // run in every page at document start, after the bridge
  Handle handle;
};

/// How this build runs: decided by main from build options, never by the page.
struct RunOptions {
  bool unique = true;             // a second launch presents the running window
  bool automation = false;        // test builds only: WebDriver may drive the view
  bool use_dev_server = false;    // development builds only: load the page from the dev server
  std::optional<unsigned> close_after_ms;  // test builds only: close the window after a while
  bool report_first_paint = false;         // test builds only: print "first-paint" for start-up timing
  bool bare_echo_handler = false;          // test builds only: a plain script-message echo, to compare with
  bool web_extension = true;               // load platform/web_extension into the web process (off: test builds only)
  std::function<void()> before_exit;       // on the main thread once the last window has closed
};

/// Tunes the web process's JavaScript engine through the environment WebKit starts it with: call
/// at the start of main, before any thread (a value already in the environment is kept).
void prepare_web_process_environment();

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;
  ~AppBuilder();

  AppBuilder plugin(Service service) &&;
  AppBuilder invoke_handler(InvokeHandler handler) &&;
  AppBuilder options(RunOptions options) &&;

  /// Builds the application and runs its event loop; when the window has closed the process ends
  /// with the loop's exit code. Returns only when the application cannot be built.
  Error run(AppContext context) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zirvanta::platform
