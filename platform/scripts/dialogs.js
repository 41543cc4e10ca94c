// Dialog service: window.alert shows a native message box without waiting for it;
// window.confirm answers with a promise from the confirm operation.
(() => {
  "use strict";
  const bridge = window.__ZIRVANTA__;
  if (!bridge) return;
  window.alert = (message) => {
    bridge.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = async (message) => bridge.invoke("plugin:dialog|confirm", { message: String(message) });
})();
