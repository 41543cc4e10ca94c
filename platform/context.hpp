#pragma once
// What the framework needs to build the application: the compiled-in configuration, assets and
// permissions. The program fills it from constants; nothing here is read from disk.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/permissions.hpp"

namespace zirvanta::platform {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
};

struct WindowSettings {
  std::string label;
  std::string url;  // page path inside the app origin
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> x;
  std::optional<int> y;
  bool devtools = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string dev_url;        // used only by development builds
  std::string frontend_dist;  // the folder whose files became the embedded assets
  std::vector<std::string> bundle_icons;
  std::optional<std::string> csp;  // none: the page gets no content security policy
  UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string program_name;  // the executable's own name
};

/// The framework's view of the embedded front end.
class Assets {
 public:
  virtual ~Assets() = default;
  /// The decoded bytes of the asset at `path` (with its leading "/"), or nothing.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
  /// Every path with its stored (compressed) bytes, in table order.
  virtual std::vector<std::pair<std::string_view, std::string_view>> list() const = 0;
  /// The content-security-policy hashes of an HTML page: the global ones, then the page's own.
  virtual std::vector<std::string> csp_hashes(std::string_view html_path) const = 0;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::vector<std::string_view> window_icons;  // PNG files of the window's icon, one per size
  std::unique_ptr<Assets> assets;
  PermissionAuthority authority;
};

}  // namespace zirvanta::platform
