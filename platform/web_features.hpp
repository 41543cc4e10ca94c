#pragma once
// WebKit features the web view turns on by name: settings WebKit has no property for yet.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitSettings WebKitSettings;

namespace zirvanta::platform {

/// Turns on each of WebKit's features named in `names` in `settings`; returns the names that this
/// WebKit does not know.
std::vector<std::string> enable_web_features(WebKitSettings* settings, std::initializer_list<std::string_view> names);

/// Turns on the compositing features the view's page is drawn with (see the definition); returns
/// the names that this WebKit does not know.
std::vector<std::string> enable_compositing_features(WebKitSettings* settings);

}  // namespace zirvanta::platform
