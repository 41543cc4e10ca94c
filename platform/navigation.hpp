#pragma once
// What the window does with a navigation the page (or the user) starts: stay on the app's
// origin, hand an outside address to the system's handler, or refuse. Pure, so it is testable
// without a window.
#include <string>
#include <string_view>
#include <vector>

namespace zirvanta::platform {

/// "scheme://host[:port]" of a URI, or "" when it has none.
std::string origin_of(std::string_view uri);

struct NavigationRequest {
  std::string target;
  bool new_window = false;    // a request for a new window (target="_blank", window.open)
  bool user_gesture = false;  // started by the user's click or key
  bool first_load = false;    // the view has not committed a page yet
};

enum class NavigationVerdict {
  allow,         // the view goes there
  refuse,        // nothing happens
  open_outside,  // refused in the view, handed to the system's default handler
};

/// `app_origins`: the origins the app's pages come from ("app://localhost", a development
/// server).
NavigationVerdict navigation_verdict(const NavigationRequest& request, const std::vector<std::string>& app_origins);

/// Whether the window may show the page that answered at `uri`: only the app's own pages (and the
/// empty page navigation_verdict lets through as the first load). A blob:
/// address of the app's passes navigation_verdict, so that the page's downloads start, but its
/// answer is never shown in the window.
bool may_show_page(std::string_view uri, const std::vector<std::string>& app_origins);

}  // namespace zirvanta::platform
