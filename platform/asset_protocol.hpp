#pragma once
// The app:// scheme: serves the embedded front end with the fallbacks that keep client-side
// routes alive across a reload.
#include <webkit2/webkit2.h>

#include "platform/asset_resolve.hpp"

namespace zirvanta::platform {

void register_asset_protocol(WebKitWebContext* context, const char* scheme, const Assets& assets);

}  // namespace zirvanta::platform
