/*
 * Pairs the resolved capability with a one-entry origin list holding the app's own origin.
 */
#include "config/permissions.hpp"

#include "platform/protocol.hpp"

namespace zirvanta {

platform::PermissionAuthority permission_authority() {
  return platform::PermissionAuthority(resolved_capability(), {std::string(platform::protocol::kAppOrigin)});
}

}  // namespace zirvanta
