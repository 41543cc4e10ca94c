#pragma once
// The app:// scheme: serves the embedded front end with the fallbacks that keep client-side
// routes alive across a reload, and answers of raw bytes waiting for the page.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/asset_resolve.hpp"
#include "platform/reply_bytes.hpp"

namespace zirvanta::platform {

struct AppScheme {
  const Assets* assets;
  std::shared_ptr<ReplyBytes> replies;
  std::vector<std::string> page_origins;  // the origins of the app's own pages
};

void register_asset_protocol(WebKitWebContext* context, const char* scheme, AppScheme served);

}  // namespace zirvanta::platform
