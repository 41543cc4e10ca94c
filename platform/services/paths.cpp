/*
 * Path helpers that work on text alone: apart from resolve_paths, which reads the working folder,
 * nothing looks at the disk, so links are not followed and paths need not exist. Joining and
 * resolving build a raw path and leave the tidying to normalize_path.
 */
#include "platform/services/paths.hpp"

#include <unistd.h>

#include <climits>

namespace zirvanta::platform::services {

std::string normalize_path(const std::string& path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // A .. removes the part before it. With none left it is dropped at the root but kept in a
      // relative path: /a/../../b gives /b, and a/../../b gives ../b.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "." : out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // A later absolute part does not restart the path: a and /b give a/b once normalized.
    joined += joined.empty() ? part : "/" + part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts) {
  std::string resolved;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) resolved = cwd;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // An absolute part discards what came before: a, /b, c gives /b/c.
    resolved = part.front() == '/' ? part : resolved + "/" + part;
  }
  return normalize_path(resolved.empty() ? "/" : resolved);
}

std::string base_name(const std::string& path, const std::string& strip_extension) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string base = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
  if (!strip_extension.empty()) {
    const std::string suffix = strip_extension.front() == '.' ? strip_extension : "." + strip_extension;
    // The name must be longer than the suffix, so stripping png turns a.png into a but leaves .png
    // whole.
    if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
      base.resize(base.size() - suffix.size());
  }
  return base;
}

std::string dir_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string extension_of(const std::string& path) {
  const std::string base = base_name(path);
  std::size_t dot = base.rfind('.');
  // A leading dot marks a hidden file, not an extension: .profile gives nothing, a.tar.gz gives
  // gz.
  return dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
}

}  // namespace zirvanta::platform::services
