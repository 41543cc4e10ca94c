#include <string>

#include "platform/asset_resolve.hpp"

namespace zirvanta::platform {

std::optional<ServedAsset> resolve_asset(const Assets& assets, std::string_view path) {
  for (std::string candidate : {std::string(path), std::string(path) + ".html", std::string("/index.html")}) {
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
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace zirvanta::platform
