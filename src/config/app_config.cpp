#include "config/app_config.hpp"

#include <cmath>
#include <regex>

#include "config/permissions.hpp"

namespace zirvanta {

namespace {

constexpr const char* kProductName = "Zirvanta";
constexpr const char* kVersion = "0.1.1";
constexpr const char* kIdentifier = "com.tessik.Zirvanta";
constexpr const char* kDevServer = "http://localhost:1420/";
constexpr const char* kUpdaterEndpoint =
    "https://releases.zirvanta.app/api/updater?version={{current_version}}&target={{target}}&arch={{arch}}";
// Base64 of the minisign public-key file that update signatures are checked against.
constexpr const char* kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDZBMzk0QzFGQzM3QjI4RjcKUldUM0tIdkRIMHc1YWtmQ3hYNnpjOWpRSkFKR0xWUW5vRHdFS2lYQzhOUmxEcDFWT1R2eHRRVW4K";

Result<platform::SemVer> parse_version(const std::string& text) {
  static const std::regex kSemVer(R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))");
  std::smatch match;
  if (!std::regex_match(text, match, kSemVer)) return Error{"the version " + text + " is not a semantic version"};
  return platform::SemVer{static_cast<unsigned>(std::stoul(match[1])), static_cast<unsigned>(std::stoul(match[2])),
                          static_cast<unsigned>(std::stoul(match[3]))};
}

}  // namespace

platform::Icon default_window_icon() {
  // A violet disc with a lighter rim, drawn here rather than shipped as a file.
  platform::Icon icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  for (unsigned y = 0; y < 16; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      double distance = std::hypot(x + 0.5 - 8.0, y + 0.5 - 8.0);
      std::uint8_t* pixel = &icon.rgba[(y * 16 + x) * 4];
      if (distance > 7.5) continue;
      bool rim = distance > 6.0;
      pixel[0] = rim ? 0x9b : 0x5c;
      pixel[1] = rim ? 0x6b : 0x1e;
      pixel[2] = rim ? 0xf5 : 0xe0;
      pixel[3] = 0xff;
    }
  }
  return icon;
}

Result<platform::AppContext> build_app_context(std::unique_ptr<platform::Assets> assets) {
  platform::AppContext context;
  platform::AppConfig& config = context.config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;

  platform::WindowSettings window;
  window.label = "main";
  window.url = "index.html";
  window.title = kProductName;
  window.width = 1200;
  window.height = 650;
  window.y = 0;
  window.devtools = true;
  config.windows.push_back(window);

  config.dev_url = kDevServer;
  if (!std::regex_match(config.dev_url, std::regex(R"(https?://[^/\s]+/.*)")))
    return Error{"the development server URL does not parse"};
  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.updater.endpoints = {kUpdaterEndpoint};
  config.updater.pubkey = kUpdaterPubkey;

  auto version = parse_version(kVersion);
  if (!version) return Error{version.error()};
  context.package = {kProductName, *version, "tessik", "A desktop AI workspace of canvases and nodes.", kProductName};
  context.default_window_icon = default_window_icon();
  context.authority = permission_authority();
  context.assets = std::move(assets);
  return context;
}

}  // namespace zirvanta
