#include "platform/navigation.hpp"

#include <glib.h>

#include "platform/protocol.hpp"

namespace zirvanta::platform {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_app_page(std::string_view target, const std::vector<std::string>& app_origins) {
  for (const std::string& origin : app_origins) {
    if (target == origin || starts_with(target, origin + "/")) return true;
  }
  return false;
}

bool inside_app(std::string_view target, const std::vector<std::string>& app_origins) {
  for (const std::string& origin : app_origins) {
    if (starts_with(target, "blob:" + origin + "/")) return true;  // downloads the page makes
  }
  return is_app_page(target, app_origins);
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

bool may_show_page(std::string_view uri, const std::vector<std::string>& app_origins) {
  return is_app_page(uri, app_origins) || starts_with(uri, "about:blank");  // that one only as the first load
}

NavigationVerdict navigation_verdict(const NavigationRequest& request, const std::vector<std::string>& app_origins) {
  const std::string_view target = request.target;
  // An about: page (about:srcdoc among them) would leave the window without its bridge for good,
  // so only the view's very first load may be one. The page makes no frames.
  const bool first_blank = request.first_load && starts_with(target, "about:blank");
  const bool inside = inside_app(target, app_origins) || first_blank;
  if (inside) return request.new_window ? NavigationVerdict::refuse : NavigationVerdict::allow;
  if (request.user_gesture && protocol::has_outside_scheme(target)) return NavigationVerdict::open_outside;
  return NavigationVerdict::refuse;
}

}  // namespace zirvanta::platform
