#pragma once
// Which embedded asset answers a request path, and with which content type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.hpp"

namespace zirvanta::platform {

struct ServedAsset {
  std::string path;  // the asset actually served
  std::vector<std::uint8_t> bytes;
};

/// Whether a path names a page (its last segment has no extension, or ".html"), as a client-side
/// route does, rather than a file such as a script or an image.
bool is_page_path(std::string_view path);

/// The exact path; for a page path then path + ".html", then "/index.html". A file that is not
/// there answers nothing, so a missing image or script is not answered with the start page.
std::optional<ServedAsset> resolve_asset(const Assets& assets, std::string_view path);

/// The content type of a served path, by its extension.
std::string content_type_for(std::string_view path);

}  // namespace zirvanta::platform
