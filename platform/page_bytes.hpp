#pragma once
// Answers of raw bytes offered to the web process's extension (platform/web_extension), which
// hands them to the bridge as one buffer over shared memory. The token fetch through the app
// scheme stays the way when no extension takes them. Main thread only.
#include <functional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/result.hpp"
#include "platform/unique_fd.hpp"

namespace zirvanta::platform {

/// A memory file holding exactly `bytes`, sealed so that neither side can change its size or
/// contents afterwards.
Result<UniqueFd> sealed_memory_file(std::string_view bytes);

/// Sends the bytes in `file` with their `token` to the page of `view`; `done(true)` once the
/// page's bridge holds them, `done(false)` when nothing took them (no extension, another page,
/// a failure on the way).
void offer_bytes_to_page(WebKitWebView* view, const std::string& token, UniqueFd file,
                         std::function<void(bool delivered)> done);

/// Where the web process loads the extension from: `web-extensions` beside the running program, or
/// the installed library folder's, found from the program's own folder; empty if neither exists.
std::string web_extensions_directory();

}  // namespace zirvanta::platform
