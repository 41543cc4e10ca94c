#pragma once
// What the page may call of the platform services: the capability of config/permissions,
// resolved by the build.
#include "platform/permissions.hpp"

namespace zirvanta {

/// The resolved capability, generated from config/permissions/*.json.
platform::ResolvedCapability resolved_capability();

/// The authority of the app's one window, for calls from the app's own origin.
platform::PermissionAuthority permission_authority();

}  // namespace zirvanta
