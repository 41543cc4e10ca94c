#pragma once
// The desktop's light or dark preference, read once at start and handed to GTK, whose
// gtk-application-prefer-dark-theme setting the web view's prefers-color-scheme follows.
#include <optional>

typedef struct _GVariant GVariant;

namespace zirvanta::platform {

/// What the settings portal's appearance color-scheme answer says: true for dark (1), false for
/// light (2), nothing for no preference (0) or an answer of another shape.
std::optional<bool> portal_scheme_is_dark(GVariant* answer);

/// Sets the default GtkSettings' prefer-dark flag from the desktop settings portal; where no
/// portal answers in time (or it has no preference), from the GTK theme: its prefer-dark flag or
/// a theme name ending in "-dark". Blocks for at most a short, fixed time.
void follow_desktop_color_scheme();

}  // namespace zirvanta::platform
