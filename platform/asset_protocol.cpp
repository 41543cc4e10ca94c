#include "platform/asset_protocol.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include "platform/gobject_ptr.hpp"

namespace zirvanta::platform {

namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& type,
            std::vector<std::uint8_t> body) {
  const auto size = static_cast<gint64>(body.size());
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(body));
  std::vector<std::uint8_t>* data = owned.get();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      data->data(), data->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      owned.release()));  // the bytes own the buffer from here on
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Setting headers replaces them all, so the content type goes into the set as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void answer_request(WebKitURISchemeRequest* request, const Assets& assets) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  bool local = parsed && g_strcmp0(g_uri_get_host(parsed), "localhost") == 0;
  std::string path = "/";
  if (parsed) {
    const char* requested = g_uri_get_path(parsed);
    if (requested && *requested) path.assign(requested);
    g_uri_unref(parsed);
  }
  if (!local) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }

  std::optional<ServedAsset> asset = resolve_asset(assets, path);
  if (!asset) {
    static constexpr std::string_view kNotFound = "Not Found";
    finish(request, 404, "Not Found", "text/plain; charset=utf-8", {kNotFound.begin(), kNotFound.end()});
    return;
  }
  finish(request, 200, "OK", content_type_for(asset->path), std::move(asset->bytes));
}

}  // namespace

void register_asset_protocol(WebKitWebContext* context, const char* scheme, const Assets& assets) {
  webkit_web_context_register_uri_scheme(
      context, scheme,
      +[](WebKitURISchemeRequest* request, gpointer data) { answer_request(request, *static_cast<const Assets*>(data)); },
      const_cast<Assets*>(&assets), nullptr);
}

}  // namespace zirvanta::platform
