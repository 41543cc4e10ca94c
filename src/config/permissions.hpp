#pragma once
// What the page may call of the platform services.
#include "platform/permissions.hpp"

namespace zirvanta {

platform::PermissionAuthority permission_authority();

}  // namespace zirvanta
