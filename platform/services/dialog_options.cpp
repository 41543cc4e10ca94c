/*
 * Checks the page's loosely typed options and turns them into the mode, title, filters and
 * starting place of a file chooser. Types are checked first, so a bad option gives an error and no
 * half-filled choice gets out. The starting place comes last, as it depends on the mode and on
 * what the disk holds at `defaultPath`.
 */
#include "platform/services/dialog_options.hpp"

#include <sys/stat.h>

#include "platform/command_args.hpp"
#include "platform/services/paths.hpp"

namespace zirvanta::platform::services {

namespace {

// `stat` follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Result<FileChoice> file_choice(const nlohmann::json& options, bool save, const std::string& downloads) {
  if (!options.is_object()) return Error{"expected an object of dialog options"};
  auto directory = bool_option(options, "directory");
  auto multiple = bool_option(options, "multiple");
  auto title = text_option(options, "title");
  auto default_path = text_option(options, "defaultPath");
  // If several options have a wrong type, the first in this order is reported.
  for (const std::string* error : {directory ? nullptr : &directory.error(), multiple ? nullptr : &multiple.error(),
                                   title ? nullptr : &title.error(), default_path ? nullptr : &default_path.error()}) {
    if (error) return Error{*error};
  }

  FileChoice choice;
  choice.mode = save                        ? FileChoice::Mode::save
                : directory->value_or(false) ? FileChoice::Mode::open_folder
                                             : FileChoice::Mode::open_file;
  choice.title = title->value_or("");
  if (choice.title.empty()) choice.title = save ? "Save File" : choice.mode == FileChoice::Mode::open_folder ? "Select Folder" : "Open File";
  choice.multiple = !save && multiple->value_or(false);

  // The presence test must come first: `[]` on a constant JSON object requires the key to exist.
  if (options.contains("filters") && !options["filters"].is_null()) {
    if (!options["filters"].is_array()) return Error{"`filters` must be a list"};
    for (const nlohmann::json& filter : options["filters"]) {
      if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() || !filter.contains("extensions") ||
          !filter["extensions"].is_array())
        return Error{"a filter needs a `name` and a list of `extensions`"};
      FileFilter out{filter["name"].get<std::string>(), {}};
      for (const nlohmann::json& extension : filter["extensions"]) {
        if (!extension.is_string()) return Error{"a filter's extensions must be texts"};
        out.extensions.push_back(extension.get<std::string>());
      }
      choice.filters.push_back(std::move(out));
    }
  }

  const std::string path = default_path->value_or("");
  const bool absolute = !path.empty() && path.front() == '/';
  if (save) {
    if (absolute && (path.back() == '/' || is_folder(path))) {
      choice.folder = path;
    } else if (absolute) {
      // "/home/a/out.json", if it is not a folder, proposes the name "out.json" in its parent
      // folder.
      choice.folder = dir_name(path);
      choice.name = path.substr(path.rfind('/') + 1);
    } else {
      // A bare name (or one under a relative folder) is proposed in the Downloads folder.
      choice.folder = downloads;
      // "notes/out.json" keeps just "out.json", and an empty path leaves the name empty.
      choice.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    }
  } else if (absolute) {
    if (is_folder(path)) {
      choice.folder = path;
    } else if (choice.mode == FileChoice::Mode::open_file) {
      // The file need not exist; the path is passed on as given. A relative path sets no starting
      // place when opening.
      choice.file = path;
    } else {
      choice.folder = dir_name(path);
    }
  }
  return choice;
}

}  // namespace zirvanta::platform::services
