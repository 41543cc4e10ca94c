#include "platform/services/system_handler.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "platform/gobject_ptr.hpp"
#include "platform/services/test_hooks.hpp"

namespace zirvanta::platform::services {

bool is_outside_scheme(const std::string& uri) {
  for (const char* scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (uri.rfind(scheme, 0) == 0) return true;
  }
  return false;
}

Result<Unit> open_with_system_handler(const std::string& uri, const char* by) {
  const bool clean = std::none_of(uri.begin(), uri.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  GUri* parsed = clean && is_outside_scheme(uri) ? g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
  bool well_formed = parsed != nullptr;
  if (parsed) {
    const std::string scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    if ((scheme == "http" || scheme == "https") && (!host || !*host)) well_formed = false;
    g_uri_unref(parsed);
  }
  if (!well_formed) return Error{"The address " + uri + " is not one the system handler may open."};

  if (test_hooks::recording()) {
    test_hooks::record({{"launch", uri}, {"by", by}});
    return Unit{};
  }
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{"The system could not open " + uri + ": " + (error ? error->message : "unknown error")};
  }
  return Unit{};
}

}  // namespace zirvanta::platform::services
