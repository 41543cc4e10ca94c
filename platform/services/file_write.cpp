/*
 * Replaces a file's contents in one step: they are built in a temporary file beside the target,
 * given their permissions, flushed and closed, then renamed over it. Until the rename the old file
 * is untouched, and a failure after the temporary file exists removes it. The write does not
 * consult the registry of writable paths, so callers check that first.
 */
#include "platform/services/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/unique_fd.hpp"

namespace zirvanta::platform::services {

namespace {

std::string system_error(const std::string& what, int code) { return what + ": " + std::strerror(code); }

bool copy_into(int from, int to) {
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(to, buffer, static_cast<std::size_t>(got))) return false;
  }
}

}  // namespace

std::shared_ptr<WritablePaths> run_writable_paths() {
  static const auto paths = std::make_shared<WritablePaths>();
  return paths;
}

Result<Unit> write_file_atomically(const std::string& requested, const std::vector<std::uint8_t>& bytes,
                                   WriteOptions options) {
  std::string path = requested;
  struct stat link_info {};
  if (::lstat(requested.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    char resolved[PATH_MAX];
    if (!::realpath(requested.c_str(), resolved)) return Error{system_error("Cannot follow the link " + requested, errno)};
    path = resolved;
  }

  struct stat old_info {};
  const bool exists = ::stat(path.c_str(), &old_info) == 0;
  // Only a missing file may count as new; another stat error, such as a folder that cannot be
  // searched, ends the write here.
  if (!exists && errno != ENOENT) return Error{system_error("Cannot write " + requested, errno)};
  if (exists && !S_ISREG(old_info.st_mode)) return Error{"Cannot write " + requested + ": it is not a regular file"};
  if (!exists && !options.create) return Error{"Cannot write " + requested + ": the file does not exist"};

  const std::size_t slash = path.rfind('/');
  // The root keeps its slash: /a.txt gives folder / and base a.txt, so the temporary name is
  // /.a.txt.XXXXXX. A path without a slash uses the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + (folder == "/" ? "" : "/") + "." + base + ".XXXXXX";

  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return Error{system_error("Cannot write " + requested, errno)};
  // The error code comes in by value, so the unlink cannot change the reported cause.
  auto fail = [&](const std::string& what, int code) -> Result<Unit> {
    ::unlink(temp.c_str());
    return Error{system_error(what, code)};
  };

  // New files get the usual 0666 less the umask; an existing file keeps its own mode.
  mode_t mode = exists ? (old_info.st_mode & 07777) : 0;
  if (!exists) {
    // The mask can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives a new file 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(out.get(), mode) != 0) return fail("Cannot write " + requested, errno);
  // The rename replaces the whole file, so an append first copies the old contents across.
  if (options.append && exists) {
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0 || !copy_into(in.get(), out.get())) return fail("Cannot write " + requested, errno);
  }
  if (!write_all(out.get(), bytes.data(), bytes.size())) return fail("Cannot write " + requested, errno);
  if (::fsync(out.get()) != 0) return fail("Cannot write " + requested, errno);
  // Closing can report a write error that was held back, so the rename waits for its result.
  const int closing = out.close();
  if (closing != 0) return fail("Cannot write " + requested, errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("Cannot write " + requested, errno);
  return Unit{};
}

}  // namespace zirvanta::platform::services
