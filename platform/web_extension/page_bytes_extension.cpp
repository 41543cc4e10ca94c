// Loaded by WebKit into the web process. Answers of raw bytes (a downloaded video) arrive from
// the app as a sealed memory file with a user message; this copies them into one ArrayBuffer
// for the bridge, instead of the page fetching them through the app scheme, which WebKit reads
// a few kilobytes per message. Only the app's own top-level page gets them.
#include <glib.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/navigation.hpp"
#include "platform/protocol.hpp"
#include "platform/unique_fd.hpp"

namespace {

using namespace zirvanta::platform;

std::vector<std::string> g_page_origins;

bool is_app_page(WebKitWebPage* page) {
  const char* uri = webkit_web_page_get_uri(page);
  if (!uri) return false;
  const std::string origin = origin_of(uri);
  for (const std::string& allowed : g_page_origins)
    if (origin == allowed) return true;
  return false;
}

/// The memory file of the message, open; -1 when it has none.
int memory_file(WebKitUserMessage* message) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return -1;
  return g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate of our own
}

/// Reads all of `fd` into `buffer`, whose size is the file's.
bool read_whole(int fd, char* buffer, std::size_t size) {
  // Tens of megabytes of fresh pages: in large pages they cost a few faults instead of thousands.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto first = (reinterpret_cast<std::uintptr_t>(buffer) + kLargePage - 1) & ~(kLargePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  for (std::size_t done = 0; done < size;) {
    const ssize_t count = pread(fd, buffer + done, size - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

/// Hands the bytes to the bridge under their token; false when the page cannot take them.
bool deliver(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || !is_app_page(page)) return false;
  const char* token = nullptr;
  g_variant_get(parameters, "(&s)", &token);
  const UniqueFd file(memory_file(message));
  const int fd = file.get();
  if (fd < 0) return false;
  struct stat info {};
  const bool sized = fstat(fd, &info) == 0 && info.st_size > 0;
  const auto size = sized ? static_cast<std::size_t>(info.st_size) : 0;

  // The page's top frame lives in this process (the app has no frames of other sites); its
  // getter is marked old in favour of per-frame processes, which WebKitGTK 4.1 does not have.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* top = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GObjectPtr<JSCContext> context(webkit_frame_get_js_context(top));
  GObjectPtr<JSCValue> bridge(jsc_context_get_value(context.get(), std::string(protocol::kBridgeGlobal).c_str()));
  const std::string accept(protocol::kAcceptBytesFunction);
  const bool open = sized && jsc_value_is_object(bridge.get()) && jsc_value_object_has_property(bridge.get(), accept.c_str());
  // The buffer is made by the page's own engine and filled here: memory from outside its heap
  // cannot back an ArrayBuffer in the web process.
  GObjectPtr<JSCValue> buffer;
  if (open) {
    GObjectPtr<JSCValue> make(jsc_context_get_value(context.get(), "ArrayBuffer"));
    buffer.reset(jsc_value_constructor_call(make.get(), G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE));
  }
  gsize length = 0;
  void* data = buffer && jsc_value_is_array_buffer(buffer.get()) ? jsc_value_array_buffer_get_data(buffer.get(), &length) : nullptr;
  const bool filled = data && length == size && read_whole(fd, static_cast<char*>(data), size);
  if (jsc_context_get_exception(context.get())) jsc_context_clear_exception(context.get());
  if (!filled) return false;
  GObjectPtr<JSCValue> taken(jsc_value_object_invoke_method(bridge.get(), accept.c_str(), G_TYPE_STRING, token,
                                                       JSC_TYPE_VALUE, buffer.get(), G_TYPE_NONE));
  if (jsc_context_get_exception(context.get())) {
    jsc_context_clear_exception(context.get());
    return false;
  }
  return taken && jsc_value_to_boolean(taken.get());
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kPageBytesMessage.data()) != 0) return FALSE;
  // The app waits for this answer: only a delivered buffer spares the page its fetch.
  const bool delivered = deliver(page, message);
  webkit_user_message_send_reply(
      message, webkit_user_message_new(delivered ? protocol::kPageBytesDelivered.data() : protocol::kPageBytesRefused.data(), nullptr));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  GVariant* origins = const_cast<GVariant*>(user_data);
  if (origins && g_variant_is_of_type(origins, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    const gchar** list = g_variant_get_strv(origins, &count);
    for (gsize i = 0; i < count; ++i) g_page_origins.emplace_back(list[i]);
    g_free(list);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                     g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
                   }),
                   nullptr);
}
