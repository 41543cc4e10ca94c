// What the desktop settings portal's color-scheme answer means, in the shapes portals send it:
// ReadOne's (v) and the older Read's (v) holding one more variant.
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>

#include "platform/desktop_style.hpp"

using zirvanta::platform::portal_scheme_is_dark;

namespace {

std::optional<bool> read(GVariant* answer) {
  g_variant_ref_sink(answer);
  std::optional<bool> dark = portal_scheme_is_dark(answer);
  g_variant_unref(answer);
  return dark;
}

GVariant* read_one(guint32 scheme) { return g_variant_new("(v)", g_variant_new_uint32(scheme)); }
GVariant* older_read(guint32 scheme) { return g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))); }

}  // namespace

TEST(DesktopStyle, OneIsDarkTwoIsLightAndAnythingElseIsNoPreference) {
  EXPECT_EQ(read(read_one(1)), true);
  EXPECT_EQ(read(read_one(2)), false);
  EXPECT_EQ(read(read_one(0)), std::nullopt);
  EXPECT_EQ(read(read_one(3)), std::nullopt);
  EXPECT_EQ(read(older_read(1)), true);
  EXPECT_EQ(read(older_read(2)), false);
  EXPECT_EQ(read(g_variant_new("(v)", g_variant_new_int32(1))), std::nullopt);
  EXPECT_EQ(read(g_variant_new("(v)", g_variant_new_string("prefer-dark"))), std::nullopt);
  EXPECT_EQ(read(g_variant_new("(uu)", 1, 1)), std::nullopt);
  EXPECT_EQ(portal_scheme_is_dark(nullptr), std::nullopt);
}
