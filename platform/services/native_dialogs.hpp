#pragma once
// Native dialogs that never block the main loop: each is shown and answers through a callback
// from its response signal. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace zirvanta::platform::services {

enum class MessageKind { info, warning, error };

void show_message(GtkWindow* parent, const std::string& title, const std::string& text, MessageKind kind,
                  std::function<void()> closed);

void ask_yes_no(GtkWindow* parent, const std::string& title, const std::string& text,
                std::function<void(bool yes)> answered);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileChoice {
  enum class Mode { save, open_file, open_folder };
  Mode mode = Mode::save;
  std::string title;
  std::string folder;  // where the chooser starts; empty: the toolkit's choice
  std::string name;    // the proposed file name (save)
  std::string file;    // a file to preselect (open)
  bool multiple = false;
  std::vector<FileFilter> filters;
};

/// `chosen` gets the picked paths, or nothing when the user cancels. The save chooser asks
/// before overwriting an existing file.
void choose_files(GtkWindow* parent, FileChoice choice,
                  std::function<void(std::optional<std::vector<std::string>>)> chosen);

/// The user's Downloads folder (XDG), or ~/Downloads when none is configured.
std::string downloads_folder();

}  // namespace zirvanta::platform::services
