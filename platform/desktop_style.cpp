/*
 * Decides whether the desktop wants a dark look and writes the result into GTK's prefer-dark flag.
 * The settings portal is asked first over the session bus, and its nested reply is unwrapped to
 * one number. A missing, failed or neutral reply leaves the choice to the GTK theme. Fetched GLib
 * values go into owning pointers, so early returns release them.
 */
#include "platform/desktop_style.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject_ptr.hpp"

namespace zirvanta::platform {

namespace {

// A session without a settings portal, or one that hangs, must not hold up the window for long.
constexpr int kPortalTimeoutMs = 500;

struct PortalAnswer {
  GVariantPtr value;
  bool unknown_method = false;
};

// A timeout or an absent portal leaves `unknown_method` false, so the caller does not spend a
// second timeout on the older method.
PortalAnswer read_color_scheme(GDBusConnection* bus, const char* method) {
  GError* error = nullptr;
  GVariantPtr value(g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", method,
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kPortalTimeoutMs, nullptr, &error));
  GErrorPtr failure(error);
  return {std::move(value), failure && g_error_matches(failure.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)};
}

// The portal's own answer; nothing when no portal answers in time.
std::optional<bool> portal_prefers_dark() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  GErrorPtr failure(error);
  if (!bus) return std::nullopt;
  PortalAnswer answer = read_color_scheme(bus.get(), "ReadOne");
  // Portals before version 2 have only Read, which wraps the value once more.
  if (!answer.value && answer.unknown_method) answer = read_color_scheme(bus.get(), "Read");
  return answer.value ? portal_scheme_is_dark(answer.value.get()) : std::nullopt;
}

bool gtk_theme_is_dark(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  GCharPtr theme(name);
  return prefer_dark || (theme && g_str_has_suffix(theme.get(), "-dark"));
}

}  // namespace

// The extra reference lets `value` be replaced layer by layer while the caller keeps its own. A
// `Read` reply `(<<uint32 1>>,)` loses the tuple, then two variants, and gives true.
std::optional<bool> portal_scheme_is_dark(GVariant* answer) {
  if (!answer) return std::nullopt;
  GVariantPtr value(g_variant_ref(answer));
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_TUPLE)) {
    if (g_variant_n_children(value.get()) != 1) return std::nullopt;
    value.reset(g_variant_get_child_value(value.get(), 0));
  }
  // Bounded unwrapping: a value still wrapped after four layers fails the uint32 check below.
  for (int depth = 0; depth < 4 && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT); ++depth) {
    value.reset(g_variant_get_variant(value.get()));
  }
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  switch (g_variant_get_uint32(value.get())) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;  // 0: no preference
  }
}

void follow_desktop_color_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // `value_or` evaluates its argument even when the portal answered. The theme check reads the
  // same flag that is set next, so it has to come first.
  const bool dark = portal_prefers_dark().value_or(gtk_theme_is_dark(settings));
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace zirvanta::platform
