#pragma once
// Files the user dropped on the window from the file manager. WebKit gives the page neither File
// objects nor (for file: addresses) the uri-list's text, so the page asks native code for the
// contents: the drop is the user's consent, for the files of the latest drop, read once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace zirvanta::platform::services {

/// The largest file the page's file node attaches (MAX_FILE_BYTES in
/// web/workspace/nodes/fileAttachment.ts): a larger one is described, not read.
inline constexpr std::uint64_t kMaxDroppedFileBytes = 5 * 1024 * 1024;

class DroppedFiles {
 public:
  /// The local paths of a new drop; the files of earlier drops are no longer readable.
  void replace(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
  }
  /// The paths of the latest drop, which are then forgotten.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
};

/// The drops of this run, shared by the window and the drop service.
std::shared_ptr<DroppedFiles> run_dropped_files();

/// The local paths of the file: addresses in a text/uri-list drop (other addresses are left out).
std::vector<std::string> local_paths_of(const std::vector<std::string>& uris);

struct DroppedFile {
  std::string name;
  std::string type;  // MIME type from the name, "" when unknown
  std::uint64_t size = 0;
  std::optional<std::vector<std::uint8_t>> bytes;  // nothing when larger than the limit
};

/// Reads one regular file (never waits on a pipe or device); at most `limit` bytes.
Result<DroppedFile> read_dropped_file(const std::string& path, std::uint64_t limit = kMaxDroppedFileBytes);

}  // namespace zirvanta::platform::services
