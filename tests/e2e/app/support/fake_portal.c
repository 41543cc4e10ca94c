/* A stand-in for the desktop settings portal on the session bus, for the app's end-to-end tests:
 * answers org.freedesktop.appearance color-scheme with the number it is given, through ReadOne
 * and (wrapped once more, as older portals do) Read. "silent" takes every call and never answers.
 * Usage: fake_portal 0|1|2|silent
 * Prints "ready" once it owns the portal's name; runs until it is ended. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

static const char introspection[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/></method>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/></method>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

static gboolean silent;
static guint32 scheme;
static GPtrArray* held; /* the calls a silent portal keeps unanswered */
static GMainLoop* loop;

static void method_call(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)data;
  if (silent) {
    g_ptr_array_add(held, g_object_ref(invocation));
    return;
  }
  const char *space = NULL, *key = NULL;
  g_variant_get(parameters, "(&s&s)", &space, &key);
  if (strcmp(space, "org.freedesktop.appearance") != 0 || strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(scheme);
  if (strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

static GVariant* get_property(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                              const char* name, GError** error, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)name, (void)error, (void)data;
  return g_variant_new_uint32(2);
}

static void bus_acquired(GDBusConnection* bus, const char* name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {method_call, get_property, NULL, {0}};
  GDBusNodeInfo* node = data;
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, NULL, NULL, NULL);
}

static void name_acquired(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void name_lost(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  fprintf(stderr, "fake_portal: the portal's name could not be owned\n");
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fake_portal 0|1|2|silent\n");
    return 2;
  }
  silent = strcmp(argv[1], "silent") == 0;
  scheme = (guint32)g_ascii_strtoull(argv[1], NULL, 10);
  held = g_ptr_array_new_with_free_func(g_object_unref);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, bus_acquired,
                 name_acquired, name_lost, node, NULL);
  g_main_loop_run(loop);
  return 1;
}
