#pragma once
// Lexical path operations of the path service (POSIX paths; nothing touches the disk).
#include <string>
#include <vector>

namespace zirvanta::platform::services {

std::string normalize_path(const std::string& path);  // drops ".", "" and resolves ".." lexically
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts);  // absolute, from the working folder
std::string base_name(const std::string& path, const std::string& strip_extension = "");
std::string dir_name(const std::string& path);
std::string extension_of(const std::string& path);  // without the dot; "" when none

}  // namespace zirvanta::platform::services
