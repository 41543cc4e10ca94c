#pragma once
// Answers of raw bytes offered to the web process's extension (platform/web_extension), which
// hands them to the bridge as one buffer over shared memory. The token fetch through the app
// scheme stays the way when no extension takes them. Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <webkit2/webkit2.h>

#include "platform/result.hpp"

namespace zirvanta::platform {

/// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

/// A memory file holding exactly `bytes`, sealed so that neither side can change its size or
/// contents afterwards.
Result<UniqueFd> sealed_memory_file(std::string_view bytes);

/// Sends the bytes in `file` with their `token` to the page of `view`; `done(true)` once the
/// page's bridge holds them, `done(false)` when nothing took them (no extension, another page,
/// a failure on the way).
void offer_bytes_to_page(WebKitWebView* view, const std::string& token, UniqueFd file,
                         std::function<void(bool delivered)> done);

/// Where the web process loads the extension from: `web-extensions` beside the running program.
std::string web_extensions_directory();

}  // namespace zirvanta::platform
