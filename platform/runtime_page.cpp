// The page side of the runtime: the scripts injected at document start, and page calls read
// from the script message handler into the router.
#include <cstdio>

#include "platform/navigation.hpp"
#include "platform/page_message.hpp"
#include "platform/page_scripts.hpp"
#include "platform/protocol.hpp"
#include "platform/runtime.hpp"

namespace zirvanta::platform {

namespace {

/// The whole UTF-8 text of a JS string, NUL characters included.
std::string js_text(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return {};
  // The length comes from the GBytes, not from a terminator: "a", NUL, "b" gives size 3 and a
  // three-byte string, where building from the pointer alone would stop after "a".
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return data ? std::string(data, size) : std::string();
}

// Takes strings without coercion: a missing property reads as undefined and a number stays a
// number, and both answer nullopt. The getter hands over a reference, which GObjectPtr releases.
std::optional<std::string> js_string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  return js_text(value.get());
}

// Accepts two shapes: one string, cut up by split_page_message(), or an object with a string per
// field. Anything else yields an empty PageMessage, whose empty key makes on_page_call() drop it.
PageMessage read_js_message(JSCValue* message) {
  if (jsc_value_is_string(message)) return split_page_message(js_text(message));
  PageMessage read;
  if (!jsc_value_is_object(message)) return read;
  read.key = js_string_property(message, "key").value_or("");
  read.name = js_string_property(message, "cmd").value_or("");
  read.arguments = js_string_property(message, "payload").value_or("");
  read.headers = js_string_property(message, "headers").value_or("");
  // Raw bodies cross as base64: WebKit's message serialisation turns typed arrays into objects.
  if (jsc_value_object_has_property(message, "bytes")) read.bytes_base64 = js_string_property(message, "bytes").value_or("");
  return read;
}

}  // namespace

// Returns a new manager whose reference passes to the caller. The scripts and handlers are set up
// before it is returned, so a view created with it has them from its first document.
WebKitUserContentManager* Runtime::create_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  std::vector<std::string> patterns;
  for (const std::string& origin : allowed_origins()) patterns.push_back(origin + "/*");
  // Holds bare pointers into patterns, so patterns must be complete before this loop and outlive
  // add_script; growing it later could move the strings. WebKit expects the list to end with a
  // null pointer.
  std::vector<const char*> allow_list;
  for (const std::string& pattern : patterns) allow_list.push_back(pattern.c_str());
  allow_list.push_back(nullptr);

  auto add_script = [&](const std::string& text) {
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference to the script, so the one from webkit_user_script_new()
    // is given back here.
    webkit_user_script_unref(script);
  };
  add_script(page_scripts::bridge_with_key(run_key_));
  for (const std::string& script : router_.page_scripts()) add_script(page_scripts::with_protocol(script));

  const std::string handler(protocol::kMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  // The signal detail after "::" limits this callback to messages posted to that one handler.
  g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(),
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
                       // Hands the incoming value straight back as the answer, without
                       // on_page_call(), the router or the queue.
                       webkit_script_message_reply_return_value(reply, message);
                       return TRUE;
                     }),
                     nullptr);
  }
  return manager;
}

// Checks the key, builds a CommandCall with a reply channel, then passes it to the router. TRUE
// tells WebKit the message is handled, though the answer may follow later through the reply.
gboolean Runtime::on_page_call(JSCValue* message, WebKitScriptMessageReply* reply) {
  PageMessage read = read_js_message(message);
  // The separate test for an empty key keeps a message without one from matching, even if run_key_
  // were empty.
  if (read.key.empty() || read.key != run_key_) {
    std::fprintf(stderr, "zirvanta: dropped a page call that did not carry this run's key\n");
    return FALSE;  // never answered: WebKit settles the raw message with undefined
  }
  Result<PageCall> parsed = read_page_call(std::move(read));
  CommandCall call;
  call.window_label = main_window().label;
  // The origin is taken from the view's current address, not from the message, so the page cannot
  // state its own. With no view or address it is empty.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  call.origin = uri ? origin_of(uri) : std::string();
  call.top_frame = true;  // only the top frame's bridge holds the key
  call.events = queue_;
  call.reply = Responder(make_page_reply_channel(queue_, PendingReply(reply, jsc_value_get_context(message))));
  // Checked after the reply channel is built, so a malformed call carrying the right key is
  // rejected with the parse error instead of being dropped.
  if (!parsed) {
    call.reply.reject(parsed.error());
    return TRUE;
  }
  call.name = std::move(parsed->name);
  call.payload = std::move(parsed->payload);
  call.headers = std::move(parsed->headers);
  router_.route(std::move(call), *this);
  return TRUE;
}

}  // namespace zirvanta::platform
