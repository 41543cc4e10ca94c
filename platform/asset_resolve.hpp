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

/// The exact path, then path + ".html", then "/index.html".
std::optional<ServedAsset> resolve_asset(const Assets& assets, std::string_view path);

/// The content type of a served path, by its extension.
std::string content_type_for(std::string_view path);

}  // namespace zirvanta::platform
