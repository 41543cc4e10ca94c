/*
 * Hooks the view's load signal and, at each finished load, starts a script whose promise settles
 * after two animation frames; the script's completion callback then prints the marker line.
 */
#include "platform/first_paint.hpp"

#include <cstdio>

namespace zirvanta::platform {

void report_first_paint(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     // Two animation frames after the load: the first frame has been painted.
                     static constexpr char kTwoFrames[] =
                         "return await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))));";
                     // Returns at once; the callback runs later, when the promise settles or the
                     // script fails.
                     webkit_web_view_call_async_javascript_function(
                         view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer) {
                           GError* error = nullptr;
                           JSCValue* value =
                               webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                           if (value) g_object_unref(value);
                           if (error) g_error_free(error);
                           // Reached after a script error as well, so the line alone does not
                           // prove that the frames ran.
                           std::printf("first-paint\n");
                           // Piped output is block buffered, so without the flush the line could
                           // wait until exit.
                           std::fflush(stdout);
                         },
                         nullptr);
                   }),
                   nullptr);
}

}  // namespace zirvanta::platform
