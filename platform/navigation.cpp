#include "platform/navigation.hpp"

#include <glib.h>

#include "platform/protocol.hpp"

namespace zirvanta::platform {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool inside_app(std::string_view target, const std::vector<std::string>& app_origins) {
  for (const std::string& origin : app_origins) {
    if (target == origin || starts_with(target, origin + "/")) return true;
    if (starts_with(target, "blob:" + origin + "/")) return true;  // downloads the page makes
  }
  return false;
}

}  // namespace

std::string origin_of(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin = g_uri_get_scheme(parsed);
  origin += "://";
  if (const char* host = g_uri_get_host(parsed)) origin += host;
  if (int port = g_uri_get_port(parsed); port > 0) origin += ":" + std::to_string(port);
  g_uri_unref(parsed);
  return origin;
}

NavigationVerdict navigation_verdict(const NavigationRequest& request, const std::vector<std::string>& app_origins) {
  const std::string_view target = request.target;
  // A frame's inline document is no page of its own; any other about: page would leave the
  // window without its bridge for good, so only the view's very first load may be one.
  const bool inline_frame = target == "about:srcdoc";
  const bool first_blank = request.first_load && starts_with(target, "about:blank");
  const bool inside = inside_app(target, app_origins) || inline_frame || first_blank;
  if (inside) return request.new_window ? NavigationVerdict::refuse : NavigationVerdict::allow;
  if (request.user_gesture && protocol::has_outside_scheme(target)) return NavigationVerdict::open_outside;
  return NavigationVerdict::refuse;
}

}  // namespace zirvanta::platform
