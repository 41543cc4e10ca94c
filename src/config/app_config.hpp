#pragma once
// The application's whole configuration, compiled in.
#include <memory>

#include "platform/context.hpp"
#include "platform/result.hpp"

namespace zirvanta {

/// Assembles the context from constants and takes over the embedded assets.
Result<platform::AppContext> build_app_context(std::unique_ptr<platform::Assets> assets);

/// The 16 × 16 RGBA window icon.
platform::Icon default_window_icon();

}  // namespace zirvanta
