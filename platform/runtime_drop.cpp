// Files dropped on the window from the file manager. WebKit asks for the drag's data while the
// pointer moves over the view and hands the page only the files' addresses; the addresses become
// readable (through the drop service) once the user lets go over the window.
#include "platform/runtime.hpp"
#include "platform/services/dropped_files.hpp"

namespace zirvanta::platform {

namespace {

struct DropWatch {
  GObjectPtr<GdkDragContext> offered;  // the drag whose addresses arrived
  std::vector<std::string> paths;
  GObjectPtr<GdkDragContext> dropped;  // the drag the user let go of
};

void commit(DropWatch& watch) {
  services::run_dropped_files()->replace(std::move(watch.paths));
  watch.paths.clear();
  watch.offered.reset();
  watch.dropped.reset();
}

GdkDragContext* ref(GdkDragContext* context) { return GDK_DRAG_CONTEXT(g_object_ref(context)); }

}  // namespace

void Runtime::watch_drops() {
  auto watch = std::make_unique<DropWatch>();
  // Both handlers run before WebKit's own, and leave the drop to it.
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint,
                                  gpointer user) {
                     auto* watch = static_cast<DropWatch*>(user);
                     GCharPtr target(gdk_atom_name(gtk_selection_data_get_target(data)));
                     if (!target || std::string_view(target.get()) != "text/uri-list") return;
                     std::vector<std::string> uris;
                     if (gchar** list = gtk_selection_data_get_uris(data)) {
                       for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
                       g_strfreev(list);
                     }
                     watch->offered.reset(ref(context));
                     watch->paths = services::local_paths_of(uris);
                     if (watch->dropped.get() == context) commit(*watch);  // the data came after the drop
                   }),
                   watch.get());
  g_signal_connect_data(view_, "drag-drop",
                        G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, int, int, guint, gpointer user) -> gboolean {
                          auto* watch = static_cast<DropWatch*>(user);
                          watch->dropped.reset(ref(context));
                          if (watch->offered.get() == context) commit(*watch);
                          return FALSE;
                        }),
                        watch.release(), +[](gpointer data, GClosure*) { std::unique_ptr<DropWatch> owned(static_cast<DropWatch*>(data)); },
                        GConnectFlags(0));
}

}  // namespace zirvanta::platform
