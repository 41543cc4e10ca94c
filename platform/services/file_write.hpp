#pragma once
// The only file writes the page can ask for: to a path that a save dialog of this run returned,
// through a temporary file in the same folder that is then renamed over the target, so a failed
// write never leaves the user's file cut short.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace zirvanta::platform::services {

/// The paths save dialogs returned in this run. Shared by the dialog and file-system services.
class WritablePaths {
 public:
  void add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
  }
  bool contains(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return paths_.count(path) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

/// The registry of this run, for the services registered by main.
std::shared_ptr<WritablePaths> run_writable_paths();

struct WriteOptions {
  bool append = false;  // keep the old contents in front of the new
  bool create = true;   // false: the file must exist already
};

/// Writes `bytes` to `path` atomically (temporary file, flush, rename). A symbolic link at
/// `path` is followed, so the link stays and its target is replaced. The old file keeps its
/// permissions.
Result<Unit> write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes, WriteOptions options);

}  // namespace zirvanta::platform::services
