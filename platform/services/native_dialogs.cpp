/*
 * Builds GTK message boxes and file choosers, shows them without waiting, and hands the user's
 * answer to a callback. Each dialog is wired through on_response, which runs the callback once and
 * then destroys the dialog, so callbacks may still read from the widget. The test hooks record
 * what was shown and answered, and script_answer feeds a scripted answer through the same response
 * signal, so scripted and real answers take the same path.
 */
#include "platform/services/native_dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject_ptr.hpp"
#include "platform/services/test_hooks.hpp"

namespace zirvanta::platform::services {

namespace {

using ResponseFn = std::function<void(GtkDialog*, int)>;

// Test builds: a response of our own, which the chooser passes on without checking a selection.
constexpr int kScriptedChoice = 1;

/// Calls `fn` once with the dialog's response, then destroys the dialog. A dialog destroyed
/// without a response (its window closed) just drops `fn`.
void on_response(GtkWidget* dialog, ResponseFn fn) {
  // Ownership passes to the signal connection at release(), and the connection's destroy function
  // frees the holder whether or not a response ever came.
  auto holder = std::make_unique<ResponseFn>(std::move(fn));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        auto* pending = static_cast<ResponseFn*>(data);
        // The callback is moved out before it runs, so a second response emitted meanwhile finds
        // an empty holder and calls nothing.
        ResponseFn call = std::move(*pending);
        *pending = nullptr;
        if (call) call(self, response);
        // Destroying comes after the call because the callback may still read the dialog, as
        // choose_files does for its selection.
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      holder.release(), +[](gpointer data, GClosure*) { std::unique_ptr<ResponseFn> owned(static_cast<ResponseFn*>(data)); },
      GConnectFlags(0));
}

/// Test builds: answers a shown dialog from the test's script once the loop has shown it.
void script_answer(GtkWidget* dialog, std::function<void(GtkDialog*)> answer) {
  struct Job {
    GObjectPtr<GtkWidget> dialog;
    std::function<void(GtkDialog*)> answer;
  };
  // The extra reference keeps the widget's memory valid until the idle job has run, even if the
  // dialog is destroyed first.
  auto job = std::make_unique<Job>(Job{GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref(dialog))), std::move(answer)});
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        // A dialog that was answered or destroyed in the meantime is no longer visible, so the
        // script leaves it alone.
        if (gtk_widget_get_visible(job->dialog.get())) job->answer(GTK_DIALOG(job->dialog.get()));
        return G_SOURCE_REMOVE;
      },
      job.release(), +[](gpointer data) { std::unique_ptr<Job> owned(static_cast<Job*>(data)); });
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    // Info shares the return after the switch, which also gives a value outside the enum a message
    // type.
    case MessageKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

const char* kind_name(MessageKind kind) {
  return kind == MessageKind::warning ? "warning" : kind == MessageKind::error ? "error" : "info";
}

GtkWidget* message_box(GtkWindow* parent, const std::string& title, const std::string& text, GtkMessageType type,
                       GtkButtonsType buttons) {
  // The text goes in as an argument of %s, not as the format, so a percent sign in it is shown as
  // written.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  return dialog;
}

// GTK hands over both the list and its strings: each name is copied before it is freed, and the
// list itself is freed last. No selection gives an empty vector.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(names);
  return paths;
}

// Reads most settings back from the widget rather than from the request, so the record shows what
// the chooser really holds. The mode and filters come from the request.
nlohmann::json describe(GtkFileChooser* chooser, const FileChoice& choice) {
  nlohmann::json filters = nlohmann::json::array();
  for (const FileFilter& filter : choice.filters) filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
  const char* mode = choice.mode == FileChoice::Mode::save ? "save" : choice.mode == FileChoice::Mode::open_folder ? "folder" : "file";
  nlohmann::json entry = {{"dialog", choice.mode == FileChoice::Mode::save ? "save" : "open"},
                          {"mode", mode},
                          {"title", gtk_window_get_title(GTK_WINDOW(chooser)) ? gtk_window_get_title(GTK_WINDOW(chooser)) : ""},
                          {"folder", folder ? folder.get() : ""},
                          {"multiple", gtk_file_chooser_get_select_multiple(chooser) != FALSE},
                          {"overwrite_confirmation", gtk_file_chooser_get_do_overwrite_confirmation(chooser) != FALSE},
                          {"filters", filters}};
  // The current name is the text typed in the save chooser's name field; the open modes have no
  // such field.
  if (choice.mode == FileChoice::Mode::save) {
    GCharPtr name(gtk_file_chooser_get_current_name(chooser));
    entry["name"] = name ? name.get() : "";
  }
  return entry;
}

}  // namespace

// Any response runs the callback, including closing the box by its window button, since there is
// nothing to choose. An empty callback is accepted.
void show_message(GtkWindow* parent, const std::string& title, const std::string& text, MessageKind kind,
                  std::function<void()> closed) {
  GtkWidget* dialog = message_box(parent, title, text, message_type(kind), GTK_BUTTONS_OK);
  on_response(dialog, [closed = std::move(closed)](GtkDialog*, int) {
    test_hooks::record({{"dialog-closed", "message"}});
    if (closed) closed();
  });
  gtk_widget_show(dialog);
  test_hooks::record({{"dialog", "message"}, {"title", title}, {"text", text}, {"kind", kind_name(kind)}});
  // The lookup follows the show because script_answer skips a dialog that is not visible. Other
  // scripted values leave the box open.
  if (auto scripted = test_hooks::answer("message"); scripted && *scripted == "close") {
    script_answer(dialog, [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); });
  }
}

void ask_yes_no(GtkWindow* parent, const std::string& title, const std::string& text,
                std::function<void(bool yes)> answered) {
  GtkWidget* dialog = message_box(parent, title, text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO);
  on_response(dialog, [answered = std::move(answered)](GtkDialog*, int response) {
    // Only the Yes button counts as yes; closing the dialog or pressing Escape sends another
    // response and so answers no.
    const bool yes = response == GTK_RESPONSE_YES;
    test_hooks::record({{"dialog-closed", "question"}, {"answer", yes}});
    // Called without a check for an empty function, so callers must pass a real one.
    answered(yes);
  });
  gtk_widget_show(dialog);
  test_hooks::record({{"dialog", "question"}, {"title", title}, {"text", text}});
  if (auto scripted = test_hooks::answer("question"); scripted && scripted->is_boolean()) {
    const bool yes = scripted->get<bool>();
    script_answer(dialog, [yes](GtkDialog* d) { gtk_dialog_response(d, yes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO); });
  }
}

// One chooser serves saving, opening files and picking a folder. The callback must not be empty;
// it gets nothing on cancel, and is not called if the dialog is destroyed without a response.
void choose_files(GtkWindow* parent, FileChoice choice,
                  std::function<void(std::optional<std::vector<std::string>>)> chosen) {
  const bool save = choice.mode == FileChoice::Mode::save;
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : choice.mode == FileChoice::Mode::open_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(choice.title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  // GTK does not allow multiple selection when saving, so the request's flag counts only in the
  // open modes.
  gtk_file_chooser_set_select_multiple(chooser, !save && choice.multiple);
  // Answers are read as file names, which a remote location may not have, so only local files are
  // offered.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!choice.folder.empty()) gtk_file_chooser_set_current_folder(chooser, choice.folder.c_str());
  if (save && !choice.name.empty()) gtk_file_chooser_set_current_name(chooser, choice.name.c_str());
  // Set after the folder on purpose: choosing a file also moves the chooser to that file's folder,
  // which then wins over the requested one.
  if (!save && !choice.file.empty()) gtk_file_chooser_set_filename(chooser, choice.file.c_str());
  for (const FileFilter& filter : choice.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // The extension png becomes the pattern *.png, while * stays as it is: *.* would hide names
      // without a dot. A file matching one pattern of the filter is enough to show it.
      gtk_file_filter_add_pattern(gtk_filter, (extension == "*" ? std::string("*") : "*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }

  on_response(dialog, [chosen = std::move(chosen)](GtkDialog* self, int response) {
    std::optional<std::vector<std::string>> paths;
    // Any other response, such as Cancel or closing the window, leaves paths unset, which means
    // cancelled.
    if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(self));
#ifdef ZIRVANTA_TEST_BUILD
    auto* scripted = static_cast<const char*>(g_object_get_data(G_OBJECT(self), "zirvanta-scripted-path"));
    // The scripted text belongs to the dialog, so it is copied into the vector here, before
    // on_response destroys the dialog.
    if (response == kScriptedChoice && scripted) paths = std::vector<std::string>{scripted};
#endif
    // An accepted but empty selection is reported as a cancel, so the callback never receives an
    // empty list.
    if (paths && paths->empty()) paths.reset();
    // Recorded before the call below, which moves the paths away.
    test_hooks::record({{"dialog-closed", "file"}, {"paths", paths ? nlohmann::json(*paths) : nlohmann::json()}});
    chosen(std::move(paths));
  });
  gtk_widget_show(dialog);
  if (!test_hooks::recording()) return;
  // Test builds: describe the chooser once the loop has shown it, then answer from the script.
  script_answer(dialog, [choice = std::move(choice), save](GtkDialog* d) {
    GtkFileChooser* self = GTK_FILE_CHOOSER(d);
    test_hooks::record(describe(self, choice));
    auto scripted = test_hooks::answer(save ? "save" : "open");
    if (!scripted) return;  // left open
    // A scripted answer that is not text, such as null, plays the user cancelling.
    if (!scripted->is_string()) return gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
    const std::string path = scripted->get<std::string>();
    if (save) {
      // The save chooser takes folder and name apart: /tmp/a.txt sets the folder /tmp and the name
      // a.txt.
      GCharPtr folder(g_path_get_dirname(path.c_str()));
      GCharPtr name(g_path_get_basename(path.c_str()));
      gtk_file_chooser_set_current_folder(self, folder.get());
      gtk_file_chooser_set_current_name(self, name.get());
    } else {
      // Selecting in an open chooser waits for its folder to load; the script's answer stands in.
      g_object_set_data_full(G_OBJECT(d), "zirvanta-scripted-path", g_strdup(path.c_str()), g_free);
      return gtk_dialog_response(d, kScriptedChoice);
    }
    gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
  });
}

// GLib keeps ownership of the configured folder's text, so a copy is returned. Neither result is
// checked for existence on disk.
std::string downloads_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) return folder;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

}  // namespace zirvanta::platform::services
