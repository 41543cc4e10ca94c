/*
 * Turns the addresses of dropped files into local paths, and reads one such file into memory with
 * its name, type and size. The type is guessed from the name alone. A file over the limit still
 * succeeds, but without bytes, so a caller must test for them.
 */
#include "platform/services/dropped_files.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gobject_ptr.hpp"

namespace zirvanta::platform::services {

std::shared_ptr<DroppedFiles> run_dropped_files() {
  static const auto files = std::make_shared<DroppedFiles>();
  return files;
}

std::vector<std::string> local_paths_of(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    char* raw_host = nullptr;
    // An address that is not a file URI gives null and is left out, so the result may be shorter
    // than the input.
    GCharPtr path(g_filename_from_uri(uri.c_str(), &raw_host, nullptr));
    GCharPtr host(raw_host);
    const bool local = !host || !*host.get() || std::strcmp(host.get(), "localhost") == 0;  // no other machine's share
    if (path && *path.get() && local) paths.emplace_back(path.get());
  }
  return paths;
}

Result<DroppedFile> read_dropped_file(const std::string& path, std::uint64_t limit) {
  auto failed = [&](int code) { return Error{"Cannot read the dropped file " + path + ": " + std::strerror(code)}; };
  // Without `O_NONBLOCK`, opening a named pipe would wait for a writer. The kind is then checked
  // on the open descriptor, so the file examined is the one that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failed(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failed(errno);
  if (!S_ISREG(info.st_mode)) return Error{"Cannot read the dropped file " + path + ": it is not a regular file"};

  DroppedFile file;
  GCharPtr base(g_path_get_basename(path.c_str()));
  file.name = base.get();
  file.size = static_cast<std::uint64_t>(info.st_size);
  gboolean uncertain = FALSE;
  GCharPtr content_type(g_content_type_guess(file.name.c_str(), nullptr, 0, &uncertain));
  GCharPtr mime(content_type ? g_content_type_get_mime_type(content_type.get()) : nullptr);
  if (mime && !uncertain && std::strcmp(mime.get(), "application/octet-stream") != 0) file.type = mime.get();
  if (file.size > limit) return file;

  std::vector<std::uint8_t> bytes(file.size);
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;  // shorter than it was a moment ago
    got += static_cast<std::size_t>(n);
  }
  // Size and bytes must agree: if 100 bytes were expected and 60 came, both become 60.
  bytes.resize(got);
  file.size = got;
  file.bytes = std::move(bytes);
  return file;
}

}  // namespace zirvanta::platform::services
