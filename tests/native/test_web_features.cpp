// The WebKit features the web view turns on by name: each is found in this WebKit and set.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.hpp"
#include "platform/web_features.hpp"

using zirvanta::platform::all_web_features;
using zirvanta::platform::enable_compositing_features;
using zirvanta::platform::enable_web_features;
using zirvanta::platform::GObjectPtr;
using zirvanta::platform::web_feature_named;
using zirvanta::platform::WebKitFeatureListPtr;

namespace {

// Applies the feature switches to real WebKitSettings objects and reads them back by name. The
// enabling functions return the names that this WebKit does not know, so an empty result means
// that all were found. A name that can't be found reads as not enabled here, which makes the test
// fail instead of passing unnoticed.
bool enabled(WebKitSettings* settings, std::string_view name) {
  // The feature found below belongs to this list, so the list has to stay alive until the setting
  // is read.
  const WebKitFeatureListPtr all = all_web_features();
  WebKitFeature* feature = web_feature_named(all.get(), name);
  return feature && webkit_settings_get_feature_enabled(settings, feature);
}

}  // namespace

TEST(WebFeatures, TheCompositorDrawsOnlyWhatChanged) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  EXPECT_TRUE(enable_compositing_features(settings.get()).empty());
  EXPECT_TRUE(enabled(settings.get(), "UseDamagingInformationForCompositing"));
}

TEST(WebFeatures, AnUnknownNameIsReportedAndTheOthersAreStillSet) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // The unknown name comes first, to show that it doesn't stop the one after it.
  const std::vector<std::string> unknown = enable_web_features(settings.get(), {"NoSuchFeatureAnywhere", "UseDamagingInformationForCompositing"});
  EXPECT_EQ(unknown, std::vector<std::string>{"NoSuchFeatureAnywhere"});
  EXPECT_TRUE(enabled(settings.get(), "UseDamagingInformationForCompositing"));
}
