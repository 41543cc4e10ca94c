#pragma once
// For start-up measurements: prints the line "first-paint" on standard output once the page has
// loaded and painted its first frame.
#include <webkit2/webkit2.h>

namespace zirvanta::platform {

void report_first_paint(WebKitWebView* view);

}  // namespace zirvanta::platform
