// The page bridge: the only door from the page to native code. Injected at document start into
// the app origin's top frame only; the per-run key lives in this closure and nowhere else.
(() => {
  "use strict";
  const RUN_KEY = "@RUN_KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zirvanta;
  if (!channel || window.__ZIRVANTA__) return;

  const callbacks = new Map();
  let nextCallbackId = 1;
  const neverSettles = new Promise(() => {});

  function headerText(options) {
    if (!options || !options.headers) return null;
    const headers = options.headers;
    const plain = {};
    if (typeof headers.forEach === "function" && !(headers instanceof Array)) {
      headers.forEach((value, name) => { plain[name] = String(value); });
    } else {
      for (const [name, value] of Object.entries(headers)) plain[name] = String(value);
    }
    return JSON.stringify(plain);
  }

  function invoke(cmd, args, options) {
    let payload;
    if (args instanceof ArrayBuffer) payload = new Uint8Array(args);
    else if (ArrayBuffer.isView(args)) payload = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    else payload = JSON.stringify(args === undefined ? {} : args);
    const message = { key: RUN_KEY, cmd: String(cmd), payload, headers: headerText(options) };
    return channel.postMessage(message).then(
      // Native code always replies with JSON text; an empty reply means the call was dropped.
      (reply) => (typeof reply === "string" ? JSON.parse(reply) : neverSettles),
      (error) => {
        throw error && typeof error.message === "string" ? error.message : error;
      },
    );
  }

  function transformCallback(callback) {
    const id = nextCallbackId++;
    callbacks.set(id, callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Native code hands over events in batches: [[callbackId, event], ...] in emission order.
  function deliver(batch) {
    for (const [id, event] of batch) {
      const callback = callbacks.get(id);
      if (!callback) continue;
      try {
        callback(event);
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "__ZIRVANTA__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, deliver }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
