// A web process that ends under the window (a crash, or the memory limit) leaves a frozen or
// blank view. The page's storage is already written, so the page is reloaded once with a short
// notice; a second end soon after shows the notice with a Reload button instead.
// The rule itself is PageRestart (page_restart.hpp); this file carries it out on the window.
#include <memory>

#include "platform/runtime.hpp"
#include "platform/services/test_hooks.hpp"

namespace zirvanta::platform {

namespace {

constexpr int kReloadResponse = 1;
constexpr guint kNoticeSeconds = 10;

}  // namespace

void Runtime::watch_web_process(GtkWidget* overlay) {
  g_object_set_data(G_OBJECT(view_), "zirvanta-overlay", overlay);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     // An ending the app asked for (the view going away) needs no help.
                     if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) static_cast<Runtime*>(self)->web_process_ended();
                   }),
                   this);
}

void Runtime::web_process_ended() {
  if (closing_ || !view_) return;
  const PageRestart::Action action = restart_.on_crash(PageRestart::Clock::now());
  test_hooks::record({{"web-process", "ended"}, {"reloaded", action == PageRestart::Action::reload}});
  if (action == PageRestart::Action::reload) reload_page();
  show_restart_notice(action);
}

void Runtime::reload_page() {
  if (!view_) return;
  const char* uri = webkit_web_view_get_uri(view_);
  // The page's own route survives a reload: the asset protocol serves the start page for it.
  webkit_web_view_load_uri(view_, uri && *uri ? uri : start_uri().c_str());
}

void Runtime::show_restart_notice(PageRestart::Action action) {
  if (notice_) gtk_widget_destroy(notice_);
  const bool offer = action == PageRestart::Action::offer_reload;
  GtkWidget* bar = gtk_info_bar_new();
  notice_ = bar;
  ++notice_serial_;
  g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
                     auto* runtime = static_cast<Runtime*>(data);
                     if (runtime->notice_ == self) runtime->notice_ = nullptr;
                   }),
                   this);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), offer ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  const std::string text(offer ? kStoppedAgainNotice : kRestartedNotice);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  if (offer) gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Reload", kReloadResponse);
  g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* self, int response, gpointer data) {
                     auto* runtime = static_cast<Runtime*>(data);
                     if (response == kReloadResponse) {
                       test_hooks::record({{"notice", "reload"}});
                       runtime->reload_page();
                     }
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   this);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  auto* overlay = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view_), "zirvanta-overlay"));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
  gtk_widget_show_all(bar);
  test_hooks::record({{"notice", text}, {"reload_button", offer}});

  if (!offer) {
    // The short notice goes by itself, unless another has taken its place meanwhile.
    struct Hide {
      Runtime* runtime;
      unsigned serial;
    };
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, kNoticeSeconds,
        +[](gpointer data) -> gboolean {
          auto* hide = static_cast<Hide*>(data);
          if (hide->runtime->notice_ && hide->runtime->notice_serial_ == hide->serial) gtk_widget_destroy(hide->runtime->notice_);
          return G_SOURCE_REMOVE;
        },
        std::make_unique<Hide>(Hide{this, notice_serial_}).release(),
        +[](gpointer data) { std::unique_ptr<Hide> owned(static_cast<Hide*>(data)); });
  }
#ifdef ZIRVANTA_TEST_BUILD
  // Test builds: the Reload button pressed from the test's script.
  if (auto scripted = test_hooks::answer("notice"); offer && scripted && *scripted == "reload") {
    gtk_info_bar_response(GTK_INFO_BAR(bar), kReloadResponse);
  }
#endif
}

}  // namespace zirvanta::platform
