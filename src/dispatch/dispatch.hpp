#pragma once
// The program's command dispatch: a table of named bodies and the services they may use.
#include <memory>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "command/services.hpp"

namespace zirvanta {

/// The eleven program commands, in table order (test builds add their test commands after them).
std::vector<CommandEntry> program_commands();

class Dispatcher {
 public:
  explicit Dispatcher(Services services) : Dispatcher(std::move(services), program_commands()) {}
  Dispatcher(Services services, std::vector<CommandEntry> commands);

  /// The body of the command named exactly `name`, or null.
  const CommandBody* find(std::string_view name) const;
  /// The table row of the command named exactly `name`, or null.
  const CommandEntry* entry(std::string_view name) const;

  /// The handler of every page call that names no platform service: true when it took the call
  /// (it then answers it exactly once from a task of its own); false leaves the call untouched.
  bool operator()(platform::CommandCall&& call) const;

  const Services& services() const { return *services_; }

 private:
  std::shared_ptr<const Services> services_;
  std::vector<CommandEntry> commands_;
};

/// Runs the body of `command` for `call` on a task thread as `command.runs` says; the task answers the call
/// exactly once, in the command's answer form, and keeps `services` alive until it has.
void spawn_command_task(platform::CommandCall call, CommandEntry command, std::shared_ptr<const Services> services);

}  // namespace zirvanta
