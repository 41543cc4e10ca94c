#include "config/permissions.hpp"

namespace zirvanta {

platform::PermissionAuthority permission_authority() {
  return platform::PermissionAuthority(resolved_capability(), {"app://localhost"});
}

}  // namespace zirvanta
