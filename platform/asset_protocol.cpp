/*
 * Answers the requests of a custom URI scheme from memory. Each request is parsed and held to the
 * host localhost, then goes either to the store of waiting replies, when its path begins with the
 * reply prefix, or to the embedded assets. Both ways share one helper that wraps the bytes in a
 * stream and sets the headers. A refused host, origin or token fails the load with an error, while
 * an asset that is not found gets a 404 response.
 */
#include "platform/asset_protocol.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include "platform/gobject_ptr.hpp"
#include "platform/protocol.hpp"

namespace zirvanta::platform {

namespace {

template <typename Container>
GBytesPtr owned_bytes(Container content) {
  auto owned = std::make_unique<Container>(std::move(content));
  // Taken before release(): the order in which the arguments below are evaluated is not fixed, so
  // owned may already be empty when data() and size() are read.
  Container* data = owned.get();
  return GBytesPtr(g_bytes_new_with_free_func(
      data->data(), data->size(), [](gpointer p) { delete static_cast<Container*>(p); },
      owned.release()));  // the bytes own the buffer from here on
}

void finish_error(WebKitURISchemeRequest* request, const char* text) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers straight from memory: the stream reads the bytes without copying them.
void finish(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& type, GBytesPtr bytes,
            const char* cache_control = "no-cache", const char* allowed_origin = nullptr) {
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Setting headers replaces them all, so the content type goes into the set as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", cache_control);
  if (allowed_origin) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowed_origin);
    soup_message_headers_append(headers, "Vary", "Origin");
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Waiting bytes go once to whoever names their token, and only to the app's own pages: a
// request that another origin makes is refused without using the token up.
void answer_reply_bytes(WebKitURISchemeRequest* request, const AppScheme& served, std::string_view token) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!may_read_reply_bytes(method ? method : "", origin ? std::optional<std::string_view>(origin) : std::nullopt,
                            served.page_origins)) {
    finish_error(request, "no such answer");
    return;
  }
  std::optional<std::string> bytes = served.replies->take(token, ReplyBytes::Clock::now());
  if (!bytes) {
    finish_error(request, "no such answer");
    return;
  }
  // The bytes can be fetched only once, hence "no-store". Without an Origin header, origin is null
  // and finish() leaves out the two headers that depend on it.
  finish(request, 200, "OK", "application/octet-stream", owned_bytes(std::move(*bytes)), "no-store", origin);
}

void answer_request(WebKitURISchemeRequest* request, const AppScheme& served) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Without the encoded flag GLib decodes percent escapes in the path, so "/a%20b.png" is looked
  // up as "/a b.png".
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  bool local = parsed && g_strcmp0(g_uri_get_host(parsed), "localhost") == 0;
  std::string path = "/";
  if (parsed) {
    const char* requested = g_uri_get_path(parsed);
    // Copied because requested points into parsed, which is released next. An empty path keeps the
    // "/" set above.
    if (requested && *requested) path.assign(requested);
    g_uri_unref(parsed);
  }
  if (!local) {
    finish_error(request, "no such asset");
    return;
  }
  if (path.starts_with(protocol::kReplyBytesPath)) {
    answer_reply_bytes(request, served, std::string_view(path).substr(protocol::kReplyBytesPath.size()));
    return;
  }

  std::optional<ServedAsset> asset = resolve_asset(*served.assets, path);
  if (!asset) {
    static constexpr std::string_view kNotFound = "Not Found";
    finish(request, 404, "Not Found", "text/plain; charset=utf-8", owned_bytes(std::string(kNotFound)));
    return;
  }
  // The type follows the asset found, not the path asked for: "/settings" answered with
  // "/index.html" is sent as text/html.
  finish(request, 200, "OK", content_type_for(asset->path), owned_bytes(std::move(asset->bytes)));
}

}  // namespace

// The scheme data moves to the heap and stays there until the notify deletes it. Its assets member
// is a bare pointer, so the assets must outlive the registration.
void register_asset_protocol(WebKitWebContext* context, const char* scheme, AppScheme served) {
  webkit_web_context_register_uri_scheme(
      context, scheme,
      +[](WebKitURISchemeRequest* request, gpointer data) { answer_request(request, *static_cast<const AppScheme*>(data)); },
      std::make_unique<AppScheme>(std::move(served)).release(),  // freed by the notify
      [](gpointer data) { delete static_cast<AppScheme*>(data); });
}

}  // namespace zirvanta::platform
