#pragma once
// The application's whole configuration, compiled in.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/context.hpp"
#include "platform/result.hpp"

namespace zirvanta {

/// Assembles the context from constants and takes over the embedded assets.
Result<platform::AppContext> build_app_context(std::unique_ptr<platform::Assets> assets);

/// The window's icon as PNG files, smallest first (16 to 256 pixels).
std::vector<std::string_view> window_icons();

}  // namespace zirvanta
