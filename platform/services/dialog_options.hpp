#pragma once
// The page's dialog options read into what the native chooser shows. No GTK here, so the rules
// are testable without a display.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "platform/services/native_dialogs.hpp"

namespace zirvanta::platform::services {

/// A message box shows at most this many bytes of its text, then "…".
inline constexpr std::size_t kMaxMessageBytes = 4000;
std::string shown_message_text(const std::string& text);

/// `options`: `title`, `defaultPath`, `directory`, `multiple`, `filters` ({name, extensions}).
/// A save path without a folder is proposed in `downloads`.
Result<FileChoice> file_choice(const nlohmann::json& options, bool save, const std::string& downloads);

}  // namespace zirvanta::platform::services
