// Opener service: links that would leave the app (target="_blank", or Ctrl/Shift-click) open in
// the system's handler. Only the user's own clicks count: a click made by script is left to the
// web view, which keeps the window on the app.
(() => {
  "use strict";
  const bridge = window.__ZIRVANTA__;
  if (!bridge) return;
  const OUTSIDE = ["@OUTSIDE_SCHEMES@"]; // filled in from platform/protocol.hpp when injected
  window.addEventListener("click", (event) => {
    if (!event.isTrusted) return;
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((element) => element instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if (OUTSIDE.includes(url.protocol)) {
      event.preventDefault();
      bridge.invoke("plugin:opener|open_url", { url: url.toString() }).catch(() => {});
    }
  });
})();
