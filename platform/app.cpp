/*
 * Collects services, a command handler and options in a private state, then hands them to a
 * Runtime that runs the application. The state begins with the core services, and each chained
 * call changes it and moves the builder on to the next. The final run() returns only when one of
 * its opening checks fails; otherwise it leaves through _exit.
 */
#include "platform/app.hpp"

#include <unistd.h>

#include <cstdio>

#include "platform/runtime.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform {

struct AppBuilder::State {
  std::vector<Service> services;
  InvokeHandler handler = nullptr;
  RunOptions options;
};

AppBuilder::AppBuilder() : state_(std::make_unique<State>()) { state_->services = services::core(); }
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder AppBuilder::plugin(Service service) && {
  state_->services.push_back(std::move(service));
  return std::move(*this);
}

AppBuilder AppBuilder::invoke_handler(InvokeHandler handler) && {
  state_->handler = std::move(handler);
  return std::move(*this);
}

AppBuilder AppBuilder::options(RunOptions options) && {
  state_->options = options;
  return std::move(*this);
}

Error AppBuilder::run(AppContext context) && {
  if (context.config.windows.empty()) return Error{"the configuration declares no window"};
  if (!context.assets) return Error{"the context holds no assets"};
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};

  Runtime runtime(std::move(context), std::move(state_->services), std::move(state_->handler), state_->options);
  int status = runtime.run();
  // The options are not moved into the runtime as the services and the handler are, so the hook is
  // still here to call.
  if (state_->options.before_exit) state_->options.before_exit();
  // Leave without static destructors: command tasks may still be running.
  std::fflush(stdout);
  // _exit writes out no stdio buffers, so output still held in them would be lost.
  std::fflush(stderr);
  _exit(status);
}

}  // namespace zirvanta::platform
