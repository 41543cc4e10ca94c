#include "platform/app.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>

#include "platform/asset_protocol.hpp"
#include "platform/first_paint.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/page_queue.hpp"
#include "platform/page_scripts.hpp"
#include "platform/service_host.hpp"
#include "platform/services/services.hpp"
#include "platform/services/system_handler.hpp"

namespace zirvanta::platform {

namespace {

constexpr const char* kAppOrigin = "app://localhost";
constexpr const char* kMessageHandler = "zirvanta";
constexpr guint kCloseFlushTimeoutMs = 1000;

std::string random_run_key() {
  std::random_device device;
  std::string key;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) key += kHex[device() % 16];
  return key;
}

/// "scheme://host[:port]" of a URI, or "" when it has none.
std::string origin_of(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin = g_uri_get_scheme(parsed);
  origin += "://";
  if (const char* host = g_uri_get_host(parsed)) origin += host;
  if (int port = g_uri_get_port(parsed); port > 0) origin += ":" + std::to_string(port);
  g_uri_unref(parsed);
  return origin;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string js_string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text ? std::string(text.get()) : std::string();
}

class Runtime final : public ServiceHost {
 public:
  Runtime(AppContext context, std::vector<Service> services, InvokeHandler handler, RunOptions options)
      : context_(std::move(context)), handler_(handler), options_(options), run_key_(random_run_key()) {
    for (Service& service : services) services_.emplace(service.name, std::move(service));
    service_order_.reserve(services_.size());
    if (options_.use_dev_server) context_.authority.add_local_origin(origin_of(context_.config.dev_url.c_str()));
  }

  int run() {
    GApplicationFlags flags = options_.unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    app_.reset(gtk_application_new(context_.config.identifier.c_str(), flags));
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<Runtime*>(self)->activate();
                     }),
                     this);
    return g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  }

  void set_service_order(std::vector<std::string> order) { service_order_ = std::move(order); }

  // ServiceHost
  const AppContext& context() const override { return context_; }
  GtkWindow* window() const override { return window_ ? GTK_WINDOW(window_) : nullptr; }
  unsigned listen(const std::string& event, unsigned handler_id) override { return queue_->listen(event, handler_id); }
  void unlisten(const std::string& event, unsigned listener_id) override { queue_->unlisten(event, listener_id); }
  std::shared_ptr<EventSink> events() override { return queue_; }

 private:
  const WindowSettings& main_window() const { return context_.config.windows.front(); }

  std::vector<std::string> allowed_origins() const {
    std::vector<std::string> origins{kAppOrigin};
    if (options_.use_dev_server) origins.push_back(origin_of(context_.config.dev_url.c_str()));
    return origins;
  }

  void activate() {
    if (window_) {  // a second launch: show the running window instead
      gtk_window_present(GTK_WINDOW(window_));
      return;
    }
    create_web_context();
    create_window();
  }

  void create_web_context() {
    const std::string& id = context_.config.identifier;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    web_context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    register_asset_protocol(web_context_.get(), "app", *context_.assets);
    services::save_downloads(web_context_.get(), *this);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
      g_signal_connect(web_context_.get(), "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         static_cast<Runtime*>(self)->automation_started(session);
                       }),
                       this);
    }
  }

  void automation_started(WebKitAutomationSession* session) {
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

  WebKitUserContentManager* create_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    std::vector<std::string> patterns;
    for (const std::string& origin : allowed_origins()) patterns.push_back(origin + "/*");
    std::vector<const char*> allow_list;
    for (const std::string& pattern : patterns) allow_list.push_back(pattern.c_str());
    allow_list.push_back(nullptr);

    auto add_script = [&](std::string_view source) {
      std::string text(source);
      WebKitUserScript* script =
          webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    };
    std::string bridge(page_scripts::bridge());
    bridge.replace(bridge.find("@RUN_KEY@"), 9, run_key_);
    add_script(bridge);
    for (const std::string& name : service_order_) {
      for (const std::string& script : services_.at(name).page_scripts) add_script(script);
    }

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler, nullptr);
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       return static_cast<Runtime*>(self)->on_page_call(message, reply);
                     }),
                     this);
    if (options_.bare_echo_handler) {
      // The bare round trip the bridge is measured against: answered at once, on the main thread.
      webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bareEcho", nullptr);
      g_signal_connect(manager, "script-message-with-reply-received::bareEcho",
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer) -> gboolean {
                         webkit_script_message_reply_return_value(reply, message);
                         return TRUE;
                       }),
                       nullptr);
    }
    return manager;
  }

  void create_window() {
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
#ifdef ZIRVANTA_PAGE_CONSOLE_TO_STDOUT
    webkit_settings_set_enable_write_console_messages_to_stdout(web_settings, TRUE);
#endif
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                         "user-content-manager", content.get(), "settings", web_settings,
                                         "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                         nullptr));
    g_object_unref(web_settings);
    queue_ = std::make_shared<PageQueue>(view_);
    services::guard_media_permissions(view_, *this);

    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                       return static_cast<Runtime*>(self)->decide_policy(decision, type);
                     }),
                     this);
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

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    std::string start = options_.use_dev_server ? context_.config.dev_url
                                                : std::string(kAppOrigin) + "/";
    if (options_.report_first_paint) report_first_paint(view_);
    webkit_web_view_load_uri(view_, start.c_str());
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

  void set_window_icon() {
    const Icon& icon = context_.default_window_icon;
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.width == 0) return;
    GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon.width),
                                                           static_cast<int>(icon.height),
                                                           static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
  }

  // Closing asks the page to flush its pending storage writes, waits a bounded time, then
  // destroys the view; the application ends with its last window.
  void begin_close() {
    if (closing_ || !window_) return;
    closing_ = true;
    if (!view_) {
      finish_close();
      return;
    }
    static constexpr char kFlush[] = "window.__ZIRVANTA_BEFORE_CLOSE__&&window.__ZIRVANTA_BEFORE_CLOSE__()";
    webkit_web_view_evaluate_javascript(
        view_, kFlush, -1, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(
              WEBKIT_WEB_VIEW(static_cast<Runtime*>(self)->view_), result, &error);
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          static_cast<Runtime*>(self)->finish_close();
        },
        this);
    g_timeout_add(kCloseFlushTimeoutMs, +[](gpointer self) -> gboolean {
      static_cast<Runtime*>(self)->finish_close();
      return G_SOURCE_REMOVE;
    }, this);
  }

  void finish_close() {
    if (window_) gtk_widget_destroy(window_);
  }

  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;  // responses (downloads among them) keep the default handling
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";

    bool inside = false;
    for (const std::string& origin : allowed_origins()) {
      if (target == origin || starts_with(target, origin + "/")) inside = true;
      if (starts_with(target, "blob:" + origin + "/")) inside = true;  // downloads the page makes
    }
    if (starts_with(target, "about:blank") || target == "about:srcdoc") inside = true;
    if (inside && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;

    webkit_policy_decision_ignore(decision);
    if (!inside && webkit_navigation_action_is_user_gesture(action)) {
      for (const char* scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (starts_with(target, scheme)) {
          open_with_system_handler(target);
          break;
        }
      }
    }
    return TRUE;
  }

  void open_with_system_handler(const std::string& uri) {
    Result<Unit> opened = services::open_with_system_handler(uri, "navigation");
    if (!opened) std::fprintf(stderr, "zirvanta: could not open a link in the system handler: %s\n", opened.error().c_str());
  }

  // What a page message carries. Most calls arrive as one string: the key, the name and the JSON
  // arguments, one per line; calls with request headers or a raw body arrive as an object.
  struct PageMessage {
    std::string key, name, arguments, headers;
    std::optional<std::string> bytes_base64;
  };

  static PageMessage read_page_message(JSCValue* message) {
    PageMessage read;
    if (jsc_value_is_string(message)) {
      GCharPtr text(jsc_value_to_string(message));
      std::string_view whole = text.get();
      std::size_t first = whole.find('\n');
      std::size_t second = first == std::string_view::npos ? first : whole.find('\n', first + 1);
      if (second != std::string_view::npos) {
        read.key = whole.substr(0, first);
        read.name = whole.substr(first + 1, second - first - 1);
        read.arguments = whole.substr(second + 1);
      }
    } else if (jsc_value_is_object(message)) {
      read.key = js_string_property(message, "key");
      read.name = js_string_property(message, "cmd");
      read.arguments = js_string_property(message, "payload");
      read.headers = js_string_property(message, "headers");
      // Raw bodies cross as base64: WebKit's message serialisation turns typed arrays into objects.
      if (jsc_value_object_has_property(message, "bytes")) read.bytes_base64 = js_string_property(message, "bytes");
    }
    return read;
  }

  gboolean on_page_call(JSCValue* message, WebKitScriptMessageReply* reply) {
    PageMessage read = read_page_message(message);
    if (read.key.empty() || read.key != run_key_) {
      std::fprintf(stderr, "zirvanta: dropped a page call that did not carry this run's key\n");
      return FALSE;  // never answered: WebKit settles the raw message with undefined
    }
    CommandCall call;
    call.name = std::move(read.name);
    call.window_label = main_window().label;
    call.origin = origin_of(view_ ? webkit_web_view_get_uri(view_) : nullptr);
    call.top_frame = true;  // only the top frame's bridge holds the key
    call.events = queue_;
    call.reply = Responder(make_page_reply_channel(queue_, PendingReply(reply, jsc_value_get_context(message))));

    if (!read.headers.empty()) {
      nlohmann::json parsed = nlohmann::json::parse(read.headers, nullptr, false);
      if (parsed.is_object()) {
        for (auto& [name, value] : parsed.items()) {
          if (value.is_string()) call.headers[name] = value.get<std::string>();
        }
      }
    }
    if (read.bytes_base64) {
      gsize length = 0;
      GCharPtr data(reinterpret_cast<char*>(g_base64_decode(read.bytes_base64->c_str(), &length)));
      call.payload.is_bytes = true;
      call.payload.bytes.assign(data.get(), data.get() + length);
    } else if (!read.arguments.empty()) {
      call.payload.json = nlohmann::json::parse(read.arguments, nullptr, false);
      if (call.payload.json.is_discarded()) {
        call.reply.reject("The call's arguments are not valid JSON.");
        return TRUE;
      }
    }
    route(std::move(call));
    return TRUE;
  }

  void route(CommandCall call) {
    if (!starts_with(call.name, "plugin:")) {
      if (!handler_ || !handler_(std::move(call))) call.reply.reject("Command " + call.name + " not found");
      return;
    }
    Caller caller{call.window_label, call.origin, call.top_frame};
    const std::string name = call.name;
    std::string_view rest = std::string_view(name).substr(7);
    std::size_t bar = rest.find('|');
    auto service = bar == std::string_view::npos ? services_.end() : services_.find(std::string(rest.substr(0, bar)));
    if (!context_.authority.allows(name, caller) || service == services_.end()) {
      call.reply.reject(PermissionAuthority::refusal(name));
      return;
    }
    service->second.handle(std::string(rest.substr(bar + 1)), std::move(call), *this);
  }

  AppContext context_;
  std::map<std::string, Service> services_;
  std::vector<std::string> service_order_;
  InvokeHandler handler_;
  RunOptions options_;
  std::string run_key_;

  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<PageQueue> queue_;
  bool closing_ = false;
};

}  // namespace

struct AppBuilder::State {
  std::vector<Service> services;
  InvokeHandler handler = nullptr;
  RunOptions options;
};

AppBuilder::AppBuilder() : state_(std::make_unique<State>()) { state_->services = services::core(); }
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder AppBuilder::plugin(Service service) && {
  state_->services.push_back(std::move(service));
  return std::move(*this);
}

AppBuilder AppBuilder::invoke_handler(InvokeHandler handler) && {
  state_->handler = handler;
  return std::move(*this);
}

AppBuilder AppBuilder::options(RunOptions options) && {
  state_->options = options;
  return std::move(*this);
}

Error AppBuilder::run(AppContext context) && {
  if (context.config.windows.empty()) return Error{"the configuration declares no window"};
  if (!context.assets) return Error{"the context holds no assets"};
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};

  std::vector<std::string> order;
  for (const Service& service : state_->services) order.push_back(service.name);
  Runtime runtime(std::move(context), std::move(state_->services), state_->handler, state_->options);
  runtime.set_service_order(std::move(order));
  int status = runtime.run();
  if (state_->options.before_exit) state_->options.before_exit();
  // Leave without static destructors: command tasks may still be running.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace zirvanta::platform
