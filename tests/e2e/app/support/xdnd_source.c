/* A drag source for the app's end-to-end tests: a small GTK window offering one file as
 * text/uri-list, as file managers do, dragged onto a point of the screen with real X input
 * (XTest), so the drop goes through XDND like a user's.
 * Usage: xdnd_source FILE-URI SOURCE-X SOURCE-Y DROP-X DROP-Y
 * Exits 0 once the drag has ended with a drop, 1 when it failed. */
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

static const char* file_uri;
static int source_x, source_y, drop_x, drop_y;
static int step;
static int status = 2;

static void fake_motion(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

/* One input step per tick, so GTK's drag machinery sees each motion. */
static gboolean next_step(gpointer window) {
  Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(GTK_WIDGET(window)));
  const int steps = 20;
  if (step == 0) {
    fake_motion(display, source_x + 40, source_y + 30);
  } else if (step == 1) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
  } else if (step <= steps + 1) {
    const int i = step - 1;
    fake_motion(display, source_x + 40 + (drop_x - source_x - 40) * i / steps, source_y + 30 + (drop_y - source_y - 30) * i / steps);
  } else if (step <= steps + 4) {
    fake_motion(display, drop_x + (step % 2), drop_y);  /* let the target answer the position */
  } else if (step == steps + 5) {
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
  } else {
    /* The pointer leaves the window, as a user's hand would: the next test starts unhovered. */
    fake_motion(display, source_x + 40, source_y + 30);
    return G_SOURCE_REMOVE;
  }
  step++;
  return G_SOURCE_CONTINUE;
}

static void data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time, gpointer user) {
  (void)widget, (void)context, (void)info, (void)time, (void)user;
  gchar* uris[] = {(gchar*)file_uri, NULL};
  gtk_selection_data_set_uris(data, uris);
}

static void drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)context, (void)user;
  if (status == 2) status = 0;
  gtk_main_quit();
}

static gboolean drag_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer user) {
  (void)widget, (void)context, (void)user;
  g_printerr("xdnd_source: the drag failed (%d)\n", result);
  status = 1;
  return FALSE;
}

static gboolean give_up(gpointer user) {
  (void)user;
  g_printerr("xdnd_source: no drop happened\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean start(gpointer window) {
  g_timeout_add(30, next_step, window);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 6) return 64;
  file_uri = argv[1];
  source_x = atoi(argv[2]), source_y = atoi(argv[3]), drop_x = atoi(argv[4]), drop_y = atoi(argv[5]);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
  gtk_window_move(GTK_WINDOW(window), source_x, source_y);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("file"));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {(gchar*)"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(drag_end), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(drag_failed), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(300, start, window);
  g_timeout_add_seconds(20, give_up, NULL);
  gtk_main();
  return status;
}
