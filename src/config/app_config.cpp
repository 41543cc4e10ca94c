/*
 * Builds the application's context from constants in one pass: product identity, one window,
 * development and bundle paths, updater settings, then version, icons, permissions and assets. Two
 * checks can end it with an error instead, one on the development address and one on the version.
 * The icon bytes come from linked-in symbols and are handed out as views, so nothing is read from
 * disk or copied for them.
 */
#include "config/app_config.hpp"

#include <regex>
#include <utility>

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

// regex_match has to cover the whole text, so just three numbers without leading zeros pass:
// "0.1.1" becomes {0, 1, 1}, while "01.2.3" and "1.2.3-beta" give the error.
Result<platform::SemVer> parse_version(const std::string& text) {
  static const std::regex kSemVer(R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))");
  std::smatch match;
  if (!std::regex_match(text, match, kSemVer)) return Error{"the version " + text + " is not a semantic version"};
  return platform::SemVer{static_cast<unsigned>(std::stoul(match[1])), static_cast<unsigned>(std::stoul(match[2])),
                          static_cast<unsigned>(std::stoul(match[3]))};
}

}  // namespace

// The icon's drawing rendered by the build at these sizes and compiled in (window_icons.S).
#define ZIRVANTA_ICON(size) extern "C" const char zirvanta_icon_##size##_begin[], zirvanta_icon_##size##_end[];
ZIRVANTA_ICON(16)
ZIRVANTA_ICON(32)
ZIRVANTA_ICON(48)
ZIRVANTA_ICON(64)
ZIRVANTA_ICON(128)
ZIRVANTA_ICON(256)
#undef ZIRVANTA_ICON

std::vector<std::string_view> window_icons() {
  const std::pair<const char*, const char*> files[] = {
      {zirvanta_icon_16_begin, zirvanta_icon_16_end},   {zirvanta_icon_32_begin, zirvanta_icon_32_end},
      {zirvanta_icon_48_begin, zirvanta_icon_48_end},   {zirvanta_icon_64_begin, zirvanta_icon_64_end},
      {zirvanta_icon_128_begin, zirvanta_icon_128_end}, {zirvanta_icon_256_begin, zirvanta_icon_256_end}};
  std::vector<std::string_view> icons;
  // The length comes from the two symbols, since PNG data holds zero bytes and has no terminator
  // to search for. The views stay valid for the whole run because they point into the executable's
  // own data.
  for (const auto& [begin, end] : files) icons.emplace_back(begin, static_cast<std::size_t>(end - begin));
  return icons;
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

  // A bad version returns its error here, before the package is filled.
  ZIRVANTA_TRY(version, parse_version(kVersion));
  context.package = {kProductName, *version, "tessik", "A desktop AI workspace of canvases and nodes.", kProductName};
  context.window_icons = window_icons();
  context.authority = permission_authority();
  context.assets = std::move(assets);
  return context;
}

}  // namespace zirvanta
