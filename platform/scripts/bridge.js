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
    let message;
    const headers = headerText(options);
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const payload = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { key: RUN_KEY, cmd: String(cmd), payload, headers };
    } else if (headers !== null || String(cmd).includes("\n")) {
      message = { key: RUN_KEY, cmd: String(cmd), payload: JSON.stringify(args === undefined ? {} : args), headers };
    } else {
      // The common case travels as one string: key, name and JSON arguments, one per line.
      message = RUN_KEY + "\n" + String(cmd) + "\n" + JSON.stringify(args === undefined ? {} : args);
    }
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
