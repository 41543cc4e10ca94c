// Shell service: a primary click on a target="_blank" link to the web or a mail or phone address
// opens in the system's handler instead of the web view.
(() => {
  "use strict";
  const bridge = window.__ZIRVANTA__;
  if (!bridge) return;
  const OUTSIDE = ["http://", "https://", "mailto:", "tel:"];
  function listen() {
    document.body.addEventListener("click", (event) => {
      let element = event.target;
      while (element && element.tagName !== "A") element = element.parentElement;
      if (!element) return;
      const href = element.href;
      if (href && OUTSIDE.some((prefix) => href.startsWith(prefix)) && element.target === "_blank") {
        bridge.invoke("plugin:shell|open", { path: href }).catch(() => {});
        event.preventDefault();
      }
    });
  }
  if (document.readyState === "interactive" || document.readyState === "complete") listen();
  else document.addEventListener("DOMContentLoaded", listen);
})();
