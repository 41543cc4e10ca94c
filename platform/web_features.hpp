#pragma once
// WebKit features the web view turns on by name: settings WebKit has no property for yet.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitFeature WebKitFeature;
typedef struct _WebKitFeatureList WebKitFeatureList;

namespace zirvanta::platform {

struct WebKitFeatureListUnref {
  void operator()(WebKitFeatureList* list) const;
};
using WebKitFeatureListPtr = std::unique_ptr<WebKitFeatureList, WebKitFeatureListUnref>;

/// Every feature this WebKit knows.
WebKitFeatureListPtr all_web_features();

/// The feature of `list` named `name`, or null when this WebKit has none of that name.
WebKitFeature* web_feature_named(WebKitFeatureList* list, std::string_view name);

/// Turns on each of WebKit's features named in `names` in `settings`; returns the names that this
/// WebKit does not know.
std::vector<std::string> enable_web_features(WebKitSettings* settings, std::initializer_list<std::string_view> names);

/// Turns on the compositing features the view's page is drawn with (see the definition); returns
/// the names that this WebKit does not know.
std::vector<std::string> enable_compositing_features(WebKitSettings* settings);

}  // namespace zirvanta::platform
