// The baseline of the start-up benchmark: a bare WebKitGTK window that serves the same dist/
// files from memory through a custom scheme of the same kind, with no bridge and no services.
//   bare_webkit DIST_DIR
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/asset_resolve.hpp"
#include "platform/first_paint.hpp"

namespace {

// Filled by main before the event loop starts and left unchanged from then on, because responses
// point into its strings.
std::map<std::string, std::string> g_files;

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  auto found = g_files.find(path);
  // Keys name files, so the start address with its path "/" matches none and gets the start page
  // here. Other unknown paths get it too, even those that name a script or an image.
  if (found == g_files.end()) found = g_files.find("/index.html");
  const std::string type = zirvanta::platform::content_type_for(found->first);
  // No copy is made here: the bytes refer to the string inside g_files, which must stay in place
  // until WebKit has read the stream.
  GBytes* bytes = g_bytes_new_static(found->second.data(), found->second.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(found->second.size()));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // The response takes ownership of the headers, which is why they have no matching unref below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only the references made here; WebKit holds its own while it still reads.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    // The key has the form of a request path: with dist as DIST_DIR, dist/assets/a.js is stored as
    // "/assets/a.js".
    g_files["/" + fs::relative(entry.path(), argv[1]).generic_string()] = data.str();
  }
  gtk_init(nullptr, nullptr);
  std::string data_dir = std::string(g_get_user_data_dir()) + "/bare-webkit-bench";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "app");
  // The handler has to be in place before the load below sends its first request.
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 650);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  zirvanta::platform::report_first_paint(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
