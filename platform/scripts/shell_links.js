// Shell service: a primary click on a target="_blank" link to the web or a mail or phone address
// opens in the system's handler instead of the web view. Only the user's own clicks count.
(() => {
  "use strict";
  const bridge = window.__ZIRVANTA__;
  if (!bridge) return;
  const OUTSIDE = ["@OUTSIDE_SCHEMES@"]; // filled in from platform/protocol.hpp when injected
  function listen() {
    document.body.addEventListener("click", (event) => {
      if (!event.isTrusted) return;
      let element = event.target;
      while (element && element.tagName !== "A") element = element.parentElement;
      if (!element) return;
      const href = element.href;
      if (href && OUTSIDE.some((scheme) => href.startsWith(scheme)) && element.target === "_blank") {
        bridge.invoke("plugin:shell|open", { path: href }).catch(() => {});
        event.preventDefault();
      }
    });
  }
  if (document.readyState === "interactive" || document.readyState === "complete") listen();
  else document.addEventListener("DOMContentLoaded", listen);
})();
