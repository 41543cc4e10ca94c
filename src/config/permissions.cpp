#include "config/permissions.hpp"

namespace zirvanta {

platform::PermissionAuthority permission_authority() {
  platform::CommandGrant main_window{"main", {"app://localhost"}, {"plugin:event|listen", "plugin:event|unlisten"}};
  return platform::PermissionAuthority({main_window});
}

}  // namespace zirvanta
