#pragma once
// What a platform service may use of the running application. Main thread only, except emit().
#include <memory>
#include <string>

#include "platform/context.hpp"
#include "platform/ipc.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace zirvanta::platform {

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  virtual const AppContext& context() const = 0;
  virtual GtkWindow* window() const = 0;
  /// The window's web view (a WebKitWebView), or null when it is gone.
  virtual GtkWidget* web_view() const { return nullptr; }
  /// Adds a listener of `event` calling the page callback `handler_id`; answers its id.
  virtual unsigned listen(const std::string& event, unsigned handler_id) = 0;
  virtual void unlisten(const std::string& event, unsigned listener_id) = 0;
  virtual std::shared_ptr<EventSink> events() = 0;
};

}  // namespace zirvanta::platform
