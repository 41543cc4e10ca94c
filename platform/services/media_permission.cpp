// The page asks for the microphone (the General tab lists microphones on every visit). The user
// is asked once, with a native yes/no question; the answer holds until the app closes. Nothing
// else the page could ask for (camera, screen, location, notifications) is granted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gobject_ptr.hpp"
#include "platform/service_host.hpp"
#include "platform/services/ask_once.hpp"
#include "platform/services/native_dialogs.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

namespace {

using Shared = std::shared_ptr<AskOnce>;

bool is_microphone_only(WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  return webkit_user_media_permission_is_for_audio_device(media) && !webkit_user_media_permission_is_for_video_device(media) &&
         !webkit_user_media_permission_is_for_display_device(media);
}

gboolean permission_requested(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  // Device labels come with the microphone answer: the list is only useful once it is granted.
  if (!is_microphone_only(request) && !WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  auto pending = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  (*static_cast<Shared*>(data))->decide([pending](bool yes) {
    if (yes) webkit_permission_request_allow(pending->get());
    else webkit_permission_request_deny(pending->get());
  });
  return TRUE;
}

}  // namespace

void guard_media_permissions(WebKitWebView* view, ServiceHost& host) {
  auto question = std::make_unique<Shared>(std::make_shared<AskOnce>([&host](AskOnce::Settle answered) {
    const std::string& name = host.context().config.product_name;
    ask_yes_no(host.window(), name, "Allow " + name + " to use your microphone?", std::move(answered));
  }));
  // The answer lives as long as the view; a question still open when the view goes answers nothing.
  g_signal_connect_data(view, "permission-request", G_CALLBACK(permission_requested), question.release(),
                        +[](gpointer data, GClosure*) { std::unique_ptr<Shared> owned(static_cast<Shared*>(data)); },
                        GConnectFlags(0));
}

}  // namespace zirvanta::platform::services
