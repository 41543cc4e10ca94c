// Downloads the page starts (the canvas export's fallback) land in the user's Downloads folder
// under a name that is not taken yet; a failed download is told to the user.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.hpp"
#include "platform/service_host.hpp"
#include "platform/services/native_dialogs.hpp"
#include "platform/services/services.hpp"
#include "platform/services/test_hooks.hpp"

namespace zirvanta::platform::services {

namespace {

bool taken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;  // a dangling link counts: writing would follow it
}

// Keeps what follows the last slash or backslash, so "../a/b.json" becomes "b.json" and the name
// cannot lead out of the folder. The result is never empty, which the `front()` call below relies
// on.
std::string safe_name(const std::string& suggested) {
  std::string name = suggested.substr(suggested.find_last_of("/\\") == std::string::npos ? 0 : suggested.find_last_of("/\\") + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "download";
  // ".profile" becomes "download.profile".
  if (name.front() == '.') name.insert(0, "download");  // never a hidden file
  return name;
}

gboolean decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  const std::string folder = downloads_folder();
  g_mkdir_with_parents(folder.c_str(), 0755);
  // Another program may create the file after the name was found free; with overwriting off, the
  // download then fails and leaves that file alone.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, free_download_path(folder, suggested ? suggested : "").c_str());
  // TRUE tells WebKit that the destination has been decided here.
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* host = static_cast<ServiceHost*>(data);
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* self, gpointer) {
                     const char* destination = webkit_download_get_destination(self);
                     // WebKit emits "finished" after "failed" too, so the mark set by the failure
                     // handler keeps a failed download from being recorded as finished.
                     if (g_object_get_data(G_OBJECT(self), "zirvanta-failed")) return;
                     test_hooks::record({{"download", "finished"}, {"path", destination ? destination : ""}});
                   }),
                   nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* self, GError* error, gpointer data) {
                     g_object_set_data(G_OBJECT(self), "zirvanta-failed", GINT_TO_POINTER(1));
                     const char* destination = webkit_download_get_destination(self);
                     // A download can fail before it has a destination; the message then names the
                     // folder.
                     const std::string where = destination ? destination : downloads_folder();
                     const std::string reason = error && error->message ? error->message : "unknown error";
                     test_hooks::record({{"download", "failed"}, {"path", where}, {"error", reason}});
                     auto* host = static_cast<ServiceHost*>(data);
                     show_message(host->window(), host->context().config.product_name,
                                  "The download could not be saved to " + where + ": " + reason, MessageKind::error, nullptr);
                   }),
                   host);
}

}  // namespace

// With "canvas.plinthar.json" taken, the first dot splits it into "canvas" and ".plinthar.json",
// and n = 1 gives "canvas (1).plinthar.json", then "canvas (2).plinthar.json". The stem is never
// empty, because `safe_name` lets no name start with a dot. The result is free only at the moment
// of the check.
std::string free_download_path(const std::string& folder, const std::string& suggested) {
  const std::string name = safe_name(suggested);
  // "canvas.plinthar.json" → "canvas (1).plinthar.json": the number goes before every ending.
  const std::size_t dot = name.find('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ending = dot == std::string::npos ? "" : name.substr(dot);
  std::string candidate = folder + "/" + name;
  // A path that cannot be examined counts as free, so a missing folder ends the loop at once.
  for (unsigned n = 1; taken(candidate); ++n) candidate = folder + "/" + stem + " (" + std::to_string(n) + ")" + ending;
  return candidate;
}

// The signal keeps the bare address of `host`, which must therefore outlive the context's
// downloads.
void save_downloads(WebKitWebContext* context, ServiceHost& host) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), &host);
}

}  // namespace zirvanta::platform::services
