#include "platform/runtime.hpp"

#include <cstdio>
#include <memory>

#include "platform/asset_protocol.hpp"
#include "platform/desktop_style.hpp"
#include "platform/first_paint.hpp"
#include "platform/navigation.hpp"
#include "platform/page_bytes.hpp"
#include "platform/protocol.hpp"
#include "platform/services/services.hpp"
#include "platform/web_features.hpp"

namespace zirvanta::platform {

namespace {

/// The web process's memory limit for WebKit's pressure handling, in MiB (it never ends the process).
constexpr unsigned kWebProcessMemoryLimitMiB = 1024;

}  // namespace

void prepare_web_process_environment() {
  // On a machine of 16 GB or more, JavaScriptCore lets its heap grow to about four times what
  // was live after a full collection before the next one, and what a closed canvas or a streamed
  // answer had made waited there with the memory it owned: the web process rose 4-5 MiB a cycle
  // of canvas and stream, to 3.5x its start, until an old generation of some 230 MB was
  // collected. This is the growth JavaScriptCore allows on smaller machines (about twice).
  g_setenv("JSC_heapGrowthMaxIncrease", "1", FALSE);
}

Runtime::Runtime(AppContext context, std::vector<Service> services, InvokeHandler handler, RunOptions options)
    : context_(std::move(context)),
      router_(std::move(services), std::move(handler)),
      options_(options),
      run_key_(random_token(32)) {
  if (options_.use_dev_server) context_.authority.add_local_origin(origin_of(context_.config.dev_url));
}

int Runtime::run() {
  GApplicationFlags flags = options_.unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  app_.reset(gtk_application_new(context_.config.identifier.c_str(), flags));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<Runtime*>(self)->activate();
                   }),
                   this);
  return g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
}

std::vector<std::string> Runtime::allowed_origins() const {
  std::vector<std::string> origins{std::string(protocol::kAppOrigin)};
  if (options_.use_dev_server) origins.push_back(origin_of(context_.config.dev_url));
  return origins;
}

std::string Runtime::start_uri() const {
  return options_.use_dev_server ? context_.config.dev_url : std::string(protocol::kAppOrigin) + "/";
}

void Runtime::activate() {
  if (window_) {  // a second launch: show the running window instead
    gtk_window_present(GTK_WINDOW(window_));
    return;
  }
  follow_desktop_color_scheme();  // before the view exists: its prefers-color-scheme follows GTK's
  create_web_context();
  create_window();
}

void Runtime::create_web_context() {
  const std::string& id = context_.config.identifier;
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  // WebKit's default limit follows the machine's memory, which the web process never nears: a
  // few minutes of canvases and streams left it holding seven times its start, most of it
  // memory it no longer used. Past these shares of the limit it gives back caches, then more.
  std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)> pressure(
      webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(), 0.2);
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), 0.4);
  // Each check reads the web process's whole memory map (thousands of entries on a large
  // canvas, tens of milliseconds on its main thread): checked every 10 s it was most of what the
  // process did at rest, and a soak gave back no more memory than at WebKit's usual 30 s.
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), 30);
  web_context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                                     "memory-pressure-settings", pressure.get(), nullptr)));

  const std::string scheme(protocol::kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  register_asset_protocol(web_context_.get(), scheme.c_str(), AppScheme{context_.assets.get(), reply_bytes_, allowed_origins()});
  services::save_downloads(web_context_.get(), *this);
  load_web_extension();

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       static_cast<Runtime*>(self)->automation_started(session);
                     }),
                     this);
  }
}

void Runtime::load_web_extension() {
  if (!options_.web_extension) return;
  const std::string directory = web_extensions_directory();
  if (directory.empty()) return;  // bytes answers are fetched then
  webkit_web_context_set_web_extensions_directory(web_context_.get(), directory.c_str());
  // The extension hands bytes only to pages of these origins.
  std::vector<const char*> origins;
  const std::vector<std::string> allowed = allowed_origins();
  for (const std::string& origin : allowed) origins.push_back(origin.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      web_context_.get(), g_variant_new_strv(origins.data(), static_cast<gssize>(origins.size())));
  web_extension_loaded_ = true;
}

void Runtime::automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context_.config.product_name.c_str());
  const SemVer& v = context_.package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                     return GTK_WIDGET(static_cast<Runtime*>(self)->view_);
                   }),
                   this);
}

void Runtime::create_window() {
  const WindowSettings& settings = main_window();
  window_ = gtk_application_window_new(app_.get());
  gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), settings.decorations);
  if (settings.x && settings.y) gtk_window_move(GTK_WINDOW(window_), *settings.x, *settings.y);
  set_window_icon();

  GObjectPtr<WebKitUserContentManager> content(create_content_manager());
  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_media_stream(web_settings, TRUE);  // the microphone list; each request asks the user
#ifdef ZIRVANTA_TEST_BUILD
  webkit_settings_set_enable_mock_capture_devices(web_settings, TRUE);
#endif
  for (const std::string& unknown : enable_compositing_features(web_settings))
    std::fprintf(stderr, "zirvanta: this WebKit has no feature %s\n", unknown.c_str());
#ifdef ZIRVANTA_PAGE_CONSOLE_TO_STDOUT
  webkit_settings_set_enable_write_console_messages_to_stdout(web_settings, TRUE);
#endif
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                       "user-content-manager", content.get(), "settings", web_settings,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(web_settings);
  queue_ = std::make_shared<PageQueue>(view_, reply_bytes_);
  queue_->offer_bytes_to_extension(web_extension_loaded_);
  services::guard_media_permissions(view_, *this);
  guard_navigation();
  watch_drops();

  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<Runtime*>(self)->begin_close();
                   }),
                   this);
  g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* runtime = static_cast<Runtime*>(self);
                     runtime->queue_->close();
                     runtime->view_ = nullptr;
                   }),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<Runtime*>(self)->begin_close();
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<Runtime*>(self)->window_ = nullptr;
                   }),
                   this);

  // The view fills the window; a notice may show above it (a restarted web process).
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  watch_web_process(overlay);

  if (options_.report_first_paint) report_first_paint(view_);
  webkit_web_view_load_uri(view_, start_uri().c_str());
  if (settings.visible) gtk_widget_show_all(window_);
  if (options_.close_after_ms) {
    g_timeout_add(*options_.close_after_ms, +[](gpointer self) -> gboolean {
      static_cast<Runtime*>(self)->begin_close();
      return G_SOURCE_REMOVE;
    }, this);
  }
  if (settings.focus) {
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
}

// Every size goes to the window, so docks and switchers pick one near what they draw.
void Runtime::set_window_icon() {
  std::vector<GObjectPtr<GdkPixbuf>> sizes;
  for (std::string_view png : context_.window_icons) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr));
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
    if (pixbuf) sizes.push_back(std::move(pixbuf));  // compiled in: a file that does not decode is left out
  }
  GList* list = nullptr;  // borrows the pixbufs
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) list = g_list_prepend(list, it->get());
  if (list) gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  g_list_free(list);
}

}  // namespace zirvanta::platform
