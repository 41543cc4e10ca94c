// The framework's own services (app, path, window, web view; image, menu and tray have nothing
// to do here). Granted queries answer where the answer is plain on this platform; the rest say
// they are not supported.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.hpp"
#include "platform/utf8.hpp"
#include "platform/command_args.hpp"
#include "platform/json_string.hpp"
#include "platform/services/dropped_files.hpp"
#include "platform/services/paths.hpp"
#include "platform/services/resources.hpp"
#include "platform/service_host.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

namespace {

// The `framework_version` operation answers with this constant, while `version` answers with the
// app's own version from the config.
constexpr const char* kFrameworkVersion = "1.0.0";

using json = nlohmann::json;
using Answer = Result<json>;

// Turns a function that returns its answer at once into a service. The reply is settled before the
// handler returns, so a function given here cannot wait for a signal or a task; a service that
// must wait takes the reply itself, as the dialog service does. The name and the function are
// copied into the handler, so they outlive this call.
Service answering(std::string name, std::function<Answer(const std::string&, const CommandCall&, ServiceHost&)> answer) {
  return Service{name, {}, [name, answer](const std::string& operation, CommandCall call, const CallScope&, ServiceHost& host) {
                   Answer result = answer(operation, call, host);
                   if (result) {
                     call.reply.resolve(compact_json(*result));
                   } else {
                     call.reply.reject(result.error());
                   }
                 }};
}

// The name stays registered so that the page gets a clear refusal: an operation `new` on `tray` is
// rejected with "plugin:tray|new is not supported on this platform".
Service unsupported_service(std::string name) {
  return answering(name, [name](const std::string& operation, const CommandCall&, ServiceHost&) -> Answer {
    return Error{unsupported(name, operation)};
  });
}

// Needs no window, so it can answer even when the window is gone. The fixed `false` for several
// windows agrees with `window_answer`, which refuses every label but the caller's.
Answer app_answer(const std::string& operation, const CommandCall&, ServiceHost& host) {
  const AppConfig& config = host.context().config;
  if (operation == "name") return json(config.product_name);
  if (operation == "version") return json(config.version);
  if (operation == "identifier") return json(config.identifier);
  if (operation == "framework_version") return json(kFrameworkVersion);
  if (operation == "supports_multiple_windows") return json(false);
  return Error{unsupported("app", operation)};
}

// All or nothing: one element that is not a text refuses the whole list, so a bad part is not
// silently skipped. An empty list is accepted and gives an empty vector.
Result<std::vector<std::string>> paths_arg(const CommandArgs& args) {
  const json* paths = args.given("paths");
  if (!paths || !paths->is_array()) return Error{args.error("paths", "expected a list of paths")};
  std::vector<std::string> out;
  for (const json& part : *paths) {
    if (!part.is_string()) return Error{args.error("paths", "expected a list of paths")};
    out.push_back(part.get<std::string>());
  }
  return out;
}

Answer path_answer(const std::string& operation, const CommandCall& call, ServiceHost&) {
  const CommandArgs args(operation, call.payload);
  if (operation == "join" || operation == "resolve") {
    ZIRVANTA_TRY(parts, paths_arg(args));
    return json(operation == "join" ? join_paths(*parts) : resolve_paths(*parts));
  }
  // Refused before `path` is read, so that a call without that argument hears that the operation
  // is unsupported and not that an argument is missing.
  if (operation == "resolve_directory") return Error{unsupported("path", operation)};
  ZIRVANTA_TRY(path, args.text_or_missing("path"));
  if (operation == "basename") {
    // An absent or null `ext` becomes the empty text below; one of another type is an error,
    // reported under the argument's name.
    auto ext = text_option(call.payload.json, "ext");
    if (!ext) return Error{args.error("ext", ext.error())};
    return json(base_name(*path, ext->value_or("")));
  }
  if (operation == "dirname") return json(dir_name(*path));
  if (operation == "extname") return json(extension_of(*path));
  // The empty test must come first, because `front()` on an empty string is undefined. An empty
  // path counts as not absolute.
  if (operation == "is_absolute") return json(!path->empty() && path->front() == '/');
  if (operation == "normalize") return json(normalize_path(*path));
  return Error{unsupported("path", operation)};
}

/// A screen coordinate in device pixels: a finite number within the range of the toolkit's ints.
Result<int> coordinate_arg(const CommandArgs& args, const char* key) {
  constexpr double kLimit = 1 << 30;  // far beyond any screen, and safe to convert
  const json* value = args.given(key);
  if (!value || !value->is_number()) return Error{args.error(key, "expected the point's x and y")};
  const double number = value->get<double>();
  // The range test is negated so that a NaN, which fails both comparisons, is refused as well.
  // Both limits fit an int, which keeps the cast below defined; it drops the fraction, so 12.9
  // becomes 12 and -0.5 becomes 0.
  if (!(number >= -kLimit && number <= kLimit)) return Error{args.error(key, "the point is outside any screen")};
  return static_cast<int>(number);
}

// GTK measures in logical pixels and the page is answered in device pixels: 800 by 600 at scale 2
// becomes 1600 by 1200.
json size_of(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }
json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// A null monitor gives JSON null, so callers can pass the result of a GDK lookup straight in
// without testing it.
json monitor_record(GdkMonitor* monitor) {
  if (!monitor) return json();
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // The model may be unknown, and a JSON text must not be built from a null pointer, so the name
  // is then null.
  return {{"name", model ? json(model) : json()},
          {"size", size_of(area.width, area.height, scale)},
          {"position", point(area.x, area.y, scale)},
          {"workArea", {{"position", point(work.x, work.y, scale)}, {"size", size_of(work.width, work.height, scale)}}},
          {"scaleFactor", scale}};
}

// The order of the checks matters: first the label, then the list of windows, which needs no
// window, then the point's coordinates, and only then whether the window still exists. Everything
// after that last check uses the window without testing it again.
Answer window_answer(const std::string& operation, const CommandCall& call, ServiceHost& host) {
  const CommandArgs args(operation, call.payload);
  // Without a label the call is about the window it came from. Any other label is refused before
  // an operation can act on the wrong window.
  if (auto label = args.text("label"); label && *label != call.window_label) return Error{"window not found: " + echoed_argument(*label)};
  GtkWindow* window = host.window();
  if (operation == "get_all_windows") return json::array({call.window_label});
  // Filled for `monitor_from_point` alone, so at the end of the function its presence also stands
  // for that operation.
  std::optional<std::pair<int, int>> point_arg;
  if (operation == "monitor_from_point") {
    ZIRVANTA_TRY(x, coordinate_arg(args, "x"));
    ZIRVANTA_TRY(y, coordinate_arg(args, "y"));
    point_arg.emplace(*x, *y);
  }
  if (!window) return Error{"the window is gone"};
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* surface = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  // A widget that is not realized has no surface. The state is then zero, and the minimized,
  // fullscreen and always-on-top queries all answer false.
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
  GdkDisplay* display = gtk_widget_get_display(widget);

  // GTK returns null for a title that was never set; the page gets an empty text instead.
  if (operation == "title") return json(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
  if (operation == "scale_factor") return json(scale);
  if (operation == "inner_size" || operation == "outer_size") {
    GdkRectangle frame{};
    if (operation == "outer_size" && surface) {
      gdk_window_get_frame_extents(surface, &frame);
      return json{{"width", frame.width}, {"height", frame.height}};  // already in device pixels
    }
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return size_of(width, height, scale);
  }
  if (operation == "inner_position" || operation == "outer_position") {
    // Without a surface both stay 0, so the answer is the point 0, 0 and not an error.
    int x = 0, y = 0;
    if (surface && operation == "inner_position") gdk_window_get_origin(surface, &x, &y);
    if (surface && operation == "outer_position") {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(surface, &frame);
      x = frame.x, y = frame.y;
    }
    return point(x, y, scale);
  }
  if (operation == "is_focused") return json(gtk_window_is_active(window) != FALSE);
  if (operation == "is_maximized") return json(gtk_window_is_maximized(window) != FALSE);
  if (operation == "is_minimized") return json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (operation == "is_fullscreen") return json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (operation == "is_always_on_top") return json((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (operation == "is_visible") return json(gtk_widget_get_visible(widget) != FALSE);
  if (operation == "is_resizable" || operation == "is_maximizable") return json(gtk_window_get_resizable(window) != FALSE);
  if (operation == "is_decorated") return json(gtk_window_get_decorated(window) != FALSE);
  if (operation == "is_closable") return json(gtk_window_get_deletable(window) != FALSE);
  if (operation == "is_minimizable") return json(true);
  if (operation == "is_enabled") return json(gtk_widget_is_sensitive(widget) != FALSE);
  if (operation == "theme") {
    // `g_object_get` writes a whole `gboolean`, which is an int, through this pointer; a C++
    // `bool` here would be overrun.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  }
  if (operation == "internal_toggle_maximize") {
    // A window of fixed size is left as it is, and the call still succeeds with null. For the
    // others this is a request to the window manager, so the new state may show only after the
    // reply.
    if (gtk_window_get_resizable(window)) {
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
    }
    return json();
  }
  if (operation == "cursor_position") {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    // A seat without a pointer leaves 0, 0 as the answer.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return point(x, y, scale);
  }
  // GDK can only look up the monitor of a real surface; without one the answer is null.
  if (operation == "current_monitor") return monitor_record(surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr);
  if (operation == "primary_monitor") return monitor_record(gdk_display_get_primary_monitor(display));
  if (operation == "available_monitors") {
    json list = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(monitor_record(gdk_display_get_monitor(display, i)));
    return list;
  }
  // The page sends device pixels but GDK looks up logical ones, so the scaling is undone with the
  // window's factor: 3000, 400 at scale 2 is looked up as 1500, 200.
  if (point_arg) return monitor_record(gdk_display_get_monitor_at_point(display, point_arg->first / scale, point_arg->second / scale));
  return Error{unsupported("window", operation)};
}

Answer webview_answer(const std::string& operation, const CommandCall& call, ServiceHost& host) {
  // Answered before the view is fetched, as it needs only the label: the view and its window share
  // one.
  if (operation == "get_all_webviews") return json::array({{{"label", call.window_label}, {"windowLabel", call.window_label}}});
  GtkWidget* view = host.web_view();
  // The type is checked as well as the pointer, because the casts to `WebKitWebView` below depend
  // on it.
  if (!view || !WEBKIT_IS_WEB_VIEW(view)) return Error{"the web view is gone"};
  const int scale = gtk_widget_get_scale_factor(view);
  GtkAllocation area{};
  gtk_widget_get_allocation(view, &area);
  if (operation == "webview_size") return size_of(area.width, area.height, scale);
  if (operation == "webview_position") return point(area.x, area.y, scale);
  if (operation == "internal_toggle_devtools") {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    if (!webkit_settings_get_enable_developer_extras(settings)) return Error{"the developer tools are switched off"};
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(view));
    // An inspector docked in the window counts as attached; one open in its own window is not
    // attached but has a web view. Testing both closes it in either place.
    if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return json();
  }
  return Error{unsupported("webview", operation)};
}

}  // namespace

// The drop service gets the process-wide `DroppedFiles`, so it takes from the same object as any
// other user of `run_dropped_files()`. The services made by `answering` here keep no state between
// calls.
std::vector<Service> core() {
  std::vector<Service> services;
  services.push_back(event());
  services.push_back(resources(run_resources()));
  services.push_back(drop(run_dropped_files()));
  services.push_back(answering("app", &app_answer));
  services.push_back(answering("path", &path_answer));
  services.push_back(answering("window", &window_answer));
  services.push_back(answering("webview", &webview_answer));
  services.push_back(unsupported_service("image"));
  services.push_back(unsupported_service("menu"));
  services.push_back(unsupported_service("tray"));
  return services;
}

}  // namespace zirvanta::platform::services
