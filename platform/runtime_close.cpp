// Closing asks the page to flush its pending storage writes, waits a bounded time, then destroys
// the view; the application ends with its last window.
#include "platform/protocol.hpp"
#include "platform/runtime.hpp"

namespace zirvanta::platform {

namespace {

constexpr guint kCloseFlushTimeoutMs = 1000;

}  // namespace

void Runtime::begin_close() {
  if (closing_ || !window_) return;
  closing_ = true;
  if (!view_) {
    finish_close();
    return;
  }
  const std::string hook = "window." + std::string(protocol::kBeforeCloseHook);
  const std::string flush = hook + "&&" + hook + "()";
  webkit_web_view_evaluate_javascript(
      view_, flush.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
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

void Runtime::finish_close() {
  if (window_) gtk_widget_destroy(window_);
}

}  // namespace zirvanta::platform
