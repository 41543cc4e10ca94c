#include "platform/web_features.hpp"

#include <webkit2/webkit2.h>

namespace zirvanta::platform {

void WebKitFeatureListUnref::operator()(WebKitFeatureList* list) const {
  if (list) webkit_feature_list_unref(list);
}

WebKitFeatureListPtr all_web_features() { return WebKitFeatureListPtr(webkit_settings_get_all_features()); }

WebKitFeature* web_feature_named(WebKitFeatureList* list, std::string_view name) {
  for (gsize i = 0; i < webkit_feature_list_get_length(list); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(list, i);
    if (name == webkit_feature_get_identifier(feature)) return feature;
  }
  return nullptr;
}

std::vector<std::string> enable_web_features(WebKitSettings* settings, std::initializer_list<std::string_view> names) {
  const WebKitFeatureListPtr all = all_web_features();
  std::vector<std::string> unknown;
  for (std::string_view name : names) {
    if (WebKitFeature* feature = web_feature_named(all.get(), name))
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    else
      unknown.emplace_back(name);
  }
  return unknown;
}

std::vector<std::string> enable_compositing_features(WebKitSettings* settings) {
  // Without it the compositor draws the whole window again on every frame in which anything moved:
  // under a software GL (llvmpipe) a panel sliding in over the canvas or a blinking caret cost
  // ~20 ms of CPU a frame. With it only what changed is drawn again (WebKit's later releases turn
  // it on by default).
  return enable_web_features(settings, {"UseDamagingInformationForCompositing"});
}

}  // namespace zirvanta::platform
