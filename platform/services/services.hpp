#pragma once
// The platform services the page reaches as "plugin:" + service + "|" + operation.
#include <memory>
#include <string>
#include <vector>

#include "platform/app.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace zirvanta::platform::services {

/// The answer to an operation a service does not offer here.
inline std::string unsupported(const std::string& service, const std::string& operation) {
  return "plugin:" + service + "|" + operation + " is not supported on this platform";
}

/// Answers a call that has no result: null, or the error text.
inline void answer_done(Responder& reply, const Result<Unit>& done) {
  if (done) {
    reply.resolve("null");
  } else {
    reply.reject(done.error());
  }
}

class WritablePaths;
class ResourceTable;
class DroppedFiles;

/// Always present: events, resources, the files dropped on the window and the framework's app,
/// path, window and web view queries.
std::vector<Service> core();

Service event();
Service resources(std::shared_ptr<ResourceTable> table);
Service opener(bool open_links_on_click);
Service shell();
Service http();
Service dialog();  // with the run's writable paths
Service dialog(std::shared_ptr<WritablePaths> writable);
Service fs();      // with the run's writable paths
Service fs(std::shared_ptr<WritablePaths> writable);
Service store();
/// Reads the files of the latest drop on the window (see dropped_files.hpp).
Service drop(std::shared_ptr<DroppedFiles> dropped);
Service store(std::shared_ptr<ResourceTable> resources);

/// The shell service opens only what matches its pattern of web, mail and phone addresses.
bool shell_may_open(const std::string& target);

/// Downloads the page starts go to the user's Downloads folder under a name that is not taken
/// yet; a failure is told to the user in a message box.
void save_downloads(WebKitWebContext* context, ServiceHost& host);

/// A download's file name in `folder` that no existing file (or link) has.
std::string free_download_path(const std::string& folder, const std::string& suggested);

/// Microphone requests of the page: asked once with a yes/no question, the answer kept for the
/// run; every other capture or device request is refused.
void guard_media_permissions(WebKitWebView* view, ServiceHost& host);

}  // namespace zirvanta::platform::services
