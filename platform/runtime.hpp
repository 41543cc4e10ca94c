#pragma once
// The running application behind AppBuilder: one window with one web view. Its parts live in
// files of their own: runtime.cpp (lifecycle, web context, window), runtime_page.cpp (scripts
// and page calls), runtime_navigation.cpp (navigation policy), runtime_drop.cpp (files
// dropped from the file manager), runtime_close.cpp (the close protocol), runtime_restart.cpp (a crashed web process). Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/page_queue.hpp"
#include "platform/page_restart.hpp"
#include "platform/reply_bytes.hpp"
#include "platform/service_host.hpp"
#include "platform/service_router.hpp"

namespace zirvanta::platform {

class Runtime final : public ServiceHost {
 public:
  Runtime(AppContext context, std::vector<Service> services, InvokeHandler handler, RunOptions options);

  /// Runs the GtkApplication until its window has closed; answers the loop's exit code.
  int run();

  // ServiceHost
  const AppContext& context() const override { return context_; }
  GtkWindow* window() const override { return window_ ? GTK_WINDOW(window_) : nullptr; }
  GtkWidget* web_view() const override { return view_ ? GTK_WIDGET(view_) : nullptr; }
  unsigned listen(const std::string& event, unsigned handler_id) override { return queue_->listen(event, handler_id); }
  void unlisten(const std::string& event, unsigned listener_id) override { queue_->unlisten(event, listener_id); }
  std::shared_ptr<EventSink> events() override { return queue_; }

 private:
  const WindowSettings& main_window() const { return context_.config.windows.front(); }
  std::vector<std::string> allowed_origins() const;
  std::string start_uri() const;

  // runtime.cpp
  void activate();
  void create_web_context();
  void load_web_extension();
  void automation_started(WebKitAutomationSession* session);
  void create_window();
  void set_window_icon();

  // runtime_page.cpp
  WebKitUserContentManager* create_content_manager();
  gboolean on_page_call(JSCValue* message, WebKitScriptMessageReply* reply);

  // runtime_navigation.cpp
  void guard_navigation();
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  // runtime_drop.cpp
  void watch_drops();

  // runtime_close.cpp
  void begin_close();
  void finish_close();

  // runtime_restart.cpp
  void watch_web_process(GtkWidget* overlay);
  void web_process_ended();
  void show_restart_notice(PageRestart::Action action);
  void reload_page();

  AppContext context_;
  ServiceRouter router_;
  RunOptions options_;
  std::string run_key_;

  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool web_extension_loaded_ = false;  // the web process takes bytes answers as one buffer
  GtkWidget* notice_ = nullptr;  // the restart notice above the view, while shown
  unsigned notice_serial_ = 0;
  std::shared_ptr<PageQueue> queue_;
  std::shared_ptr<ReplyBytes> reply_bytes_ = std::make_shared<ReplyBytes>();  // answers of bytes the page fetches
  bool closing_ = false;
  bool committed_ = false;  // the view has committed its first page
  PageRestart restart_;
};

}  // namespace zirvanta::platform
