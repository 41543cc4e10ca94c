// The WebKit features the web view turns on by name: each is found in this WebKit and set.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gobject_ptr.hpp"
#include "platform/web_features.hpp"

using zirvanta::platform::enable_compositing_features;
using zirvanta::platform::enable_web_features;
using zirvanta::platform::GObjectPtr;

namespace {

bool enabled(WebKitSettings* settings, std::string_view name) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  bool on = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (name == webkit_feature_get_identifier(feature)) on = webkit_settings_get_feature_enabled(settings, feature);
  }
  webkit_feature_list_unref(all);
  return on;
}

}  // namespace

TEST(WebFeatures, TheCompositorDrawsOnlyWhatChanged) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  EXPECT_TRUE(enable_compositing_features(settings.get()).empty());
  EXPECT_TRUE(enabled(settings.get(), "UseDamagingInformationForCompositing"));
}

TEST(WebFeatures, AnUnknownNameIsReportedAndTheOthersAreStillSet) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  const std::vector<std::string> unknown = enable_web_features(settings.get(), {"NoSuchFeatureAnywhere", "UseDamagingInformationForCompositing"});
  EXPECT_EQ(unknown, std::vector<std::string>{"NoSuchFeatureAnywhere"});
  EXPECT_TRUE(enabled(settings.get(), "UseDamagingInformationForCompositing"));
}
