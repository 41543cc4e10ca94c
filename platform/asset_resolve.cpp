/*
 * Maps a request path to an embedded asset and a path to a content type, both with the help of the
 * last segment's extension. Lookup tries the exact path first, and only a path that looks like a
 * page goes on to the fallbacks. The type should be taken from the path returned, since a fallback
 * makes it differ from the one requested.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/asset_resolve.hpp"

namespace zirvanta::platform {

namespace {

// The last segment's extension with its dot, or nothing.
std::string_view extension_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot in a directory name does not count: "/v1.2/chat" has no extension and so is a page path.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

bool is_page_path(std::string_view path) {
  std::string_view extension = extension_of(path);
  // Only the path's side is lowered, so "/About.HTML" is a page as well.
  return extension.empty() || std::ranges::equal(extension, std::string_view(".html"), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

std::optional<ServedAsset> resolve_asset(const Assets& assets, std::string_view path) {
  if (auto bytes = assets.get(path)) return ServedAsset{std::string(path), std::move(*bytes)};
  if (!is_page_path(path)) return std::nullopt;
  // "/chat" tries "/chat.html", then "/index.html"; a missing "/old.html" tries "/old.html.html"
  // before the start page.
  for (std::string candidate : {std::string(path) + ".html", std::string("/index.html")}) {
    if (auto bytes = assets.get(candidate)) return ServedAsset{std::move(candidate), std::move(*bytes)};
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},               {".woff", "font/woff"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".ico", "image/x-icon"},               {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  const std::string_view extension = extension_of(path);
  for (const auto& [known, type] : kTypes) {
    // Case counts here, unlike in is_page_path: "/logo.PNG" falls through to the generic type.
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace zirvanta::platform
