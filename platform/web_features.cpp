#include "platform/web_features.hpp"

#include <memory>

#include <webkit2/webkit2.h>

namespace zirvanta::platform {

namespace {

struct FeatureListUnref {
  void operator()(WebKitFeatureList* list) const {
    if (list) webkit_feature_list_unref(list);
  }
};

}  // namespace

std::vector<std::string> enable_web_features(WebKitSettings* settings, std::initializer_list<std::string_view> names) {
  std::unique_ptr<WebKitFeatureList, FeatureListUnref> all(webkit_settings_get_all_features());
  std::vector<std::string> unknown;
  for (std::string_view name : names) {
    bool found = false;
    for (gsize i = 0; i < webkit_feature_list_get_length(all.get()) && !found; ++i) {
      WebKitFeature* feature = webkit_feature_list_get(all.get(), i);
      if (name != webkit_feature_get_identifier(feature)) continue;
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
      found = true;
    }
    if (!found) unknown.emplace_back(name);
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
