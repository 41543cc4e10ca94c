#include "platform/permissions.hpp"

#include <algorithm>

namespace zirvanta::platform {

bool PermissionAuthority::allows(const std::string& command, const Caller& caller) const {
  if (!caller.top_frame) return false;
  return std::any_of(grants_.begin(), grants_.end(), [&](const CommandGrant& grant) {
    return grant.window_label == caller.window_label &&
           std::find(grant.origins.begin(), grant.origins.end(), caller.origin) != grant.origins.end() &&
           grant.commands.count(command) > 0;
  });
}

}  // namespace zirvanta::platform
