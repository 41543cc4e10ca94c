// The window's navigation policy: the verdict itself is navigation_verdict(); this file reads
// WebKit's decision into it and carries it out.
#include <cstdio>

#include "platform/navigation.hpp"
#include "platform/runtime.hpp"
#include "platform/services/system_handler.hpp"
#include "platform/services/test_hooks.hpp"

namespace zirvanta::platform {

// Needs view_ to exist already, since both signals hang on it. decide-policy judges a load before
// WebKit carries it out; load-changed keeps committed_, which that judgement reads.
void Runtime::guard_navigation() {
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) -> gboolean {
                     return static_cast<Runtime*>(self)->decide_policy(decision, type);
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     auto* runtime = static_cast<Runtime*>(self);
                     // Commit is the point where the new document replaces the old one. Clearing
                     // at the start of a load instead would strip a page that stays because its
                     // navigation failed before committing.
                     if (event == WEBKIT_LOAD_COMMITTED) {
                       runtime->committed_ = true;
                       runtime->queue_->forget_listeners();  // a reload's callbacks reuse the old ids
                       runtime->reply_bytes_->clear();       // their tokens died with the page before
                     }
                     if (event == WEBKIT_LOAD_FINISHED) test_hooks::record({{"page", "loaded"}});
                   }),
                   this);
}

// Answers FALSE to leave the decision to WebKit's default handling, and TRUE once it has been
// settled here by ignoring it.
gboolean Runtime::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Downloads keep the default handling; the window shows no page but the app's own.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Frames inside the page and subresources such as images keep the default handling; the origin
    // check below is for the document that would fill the window.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (may_show_page(uri ? uri : "", allowed_origins())) return FALSE;
    webkit_policy_decision_ignore(decision);
    test_hooks::record({{"navigation", "refused"}, {"target", uri ? uri : ""}});
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  // Navigation and new-window decisions are both WebKitNavigationPolicyDecision objects, so one
  // cast serves the two. A response decision is not, and has returned by now.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationRequest request;
  request.target = uri ? uri : "";
  request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  request.user_gesture = webkit_navigation_action_is_user_gesture(action);
  // Stays true until load-changed reports a commit, so a redirect during the opening load still
  // counts as part of it.
  request.first_load = !committed_;

  const NavigationVerdict verdict = navigation_verdict(request, allowed_origins());
  if (verdict == NavigationVerdict::allow) return FALSE;
  // Refusing and opening outside both stop the load here, so the current page stays in place.
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::refuse) test_hooks::record({{"navigation", "refused"}, {"target", request.target}});
  if (verdict == NavigationVerdict::open_outside) {
    Result<Unit> opened = services::open_with_system_handler(request.target, "navigation");
    // A failed launch is logged and nothing more: the ignored navigation is not resumed in the
    // view.
    if (!opened) std::fprintf(stderr, "zirvanta: could not open a link in the system handler: %s\n", opened.error().c_str());
  }
  return TRUE;
}

}  // namespace zirvanta::platform
