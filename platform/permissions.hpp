#pragma once
// The permission check in front of the platform services: a "plugin:" call runs only when the
// calling window, from an allowed origin's top frame, holds a grant for its exact name.
#include <set>
#include <string>
#include <vector>

namespace zirvanta::platform {

struct Caller {
  std::string window_label;
  std::string origin;
  bool top_frame = true;
};

struct CommandGrant {
  std::string window_label;
  std::vector<std::string> origins;
  std::set<std::string> commands;  // full names, "plugin:" + service + "|" + operation
};

class PermissionAuthority {
 public:
  PermissionAuthority() = default;
  explicit PermissionAuthority(std::vector<CommandGrant> grants) : grants_(std::move(grants)) {}

  bool allows(const std::string& command, const Caller& caller) const;

  static std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

 private:
  std::vector<CommandGrant> grants_;
};

}  // namespace zirvanta::platform
