// The page bridge: the only door from the page to native code. Injected at document start into
// the app origin's top frame only; the per-run key lives in this closure and nowhere else.
// The names it shares with native code (the message handler, window.__ZIRVANTA__ and its
// deliver function) are listed in platform/protocol.hpp.
(() => {
  "use strict";
  const RUN_KEY = "@RUN_KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zirvanta;
  if (!channel || window.__ZIRVANTA__) return;

  // Answers of raw bytes wait in native code under a one-time token and come in one piece
  // through the app scheme (the message channel would carry them only as text), unless the web
  // process's extension has handed them over already (acceptBytes).
  const fetchNative = window.fetch.bind(window);
  const REPLY_BYTES_URL = "@REPLY_BYTES_URL@";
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

  // Raw bodies travel as base64 text: the message channel does not keep typed arrays.
  function base64(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }

  // Bytes the web process's extension handed over as one buffer, by token, until their answer
  // comes (it comes right after); a buffer whose answer never comes is let go.
  const handedBytes = new Map();
  const HANDED_BYTES_LIFETIME_MS = 30000;

  function acceptBytes(token, buffer) {
    if (typeof token !== "string" || !(buffer instanceof ArrayBuffer) || handedBytes.has(token)) return false;
    handedBytes.set(token, buffer);
    setTimeout(() => handedBytes.delete(token), HANDED_BYTES_LIFETIME_MS);
    return true;
  }

  function replyBytes(token) {
    const handed = handedBytes.get(token);
    if (handed !== undefined) {
      handedBytes.delete(token);
      return Promise.resolve(new Uint8Array(handed));
    }
    return fetchNative(REPLY_BYTES_URL + encodeURIComponent(token), { cache: "no-store", credentials: "omit" })
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
        return response.arrayBuffer();
      })
      .then(
        (buffer) => new Uint8Array(buffer),
        () => {
          throw "The answer's bytes could not be read.";
        },
      );
  }

  function answerOf(reply) {
    // Native code replies with JSON text, or with { bytes: token } for raw bytes; no reply at
    // all means the call was dropped.
    if (typeof reply === "string") return JSON.parse(reply);
    if (reply && typeof reply.bytes === "string") return replyBytes(reply.bytes);
    return neverSettles;
  }

  function invoke(cmd, args, options) {
    // A lone surrogate cannot become the UTF-8 text the message carries: refused here, so the
    // call still settles.
    if (!String(cmd).isWellFormed()) return Promise.reject("The call's command name is not valid text.");
    let message;
    const headers = headerText(options);
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { key: RUN_KEY, cmd: String(cmd), bytes: base64(bytes), headers };
    } else if (headers !== null || String(cmd).includes("\n")) {
      message = { key: RUN_KEY, cmd: String(cmd), payload: JSON.stringify(args === undefined ? {} : args), headers };
    } else {
      // The common case travels as one string: key, name and JSON arguments, one per line.
      message = RUN_KEY + "\n" + String(cmd) + "\n" + JSON.stringify(args === undefined ? {} : args);
    }
    return channel.postMessage(message).then(answerOf, (error) => {
      throw error && typeof error.message === "string" ? error.message : error;
    });
  }

  function transformCallback(callback) {
    const id = nextCallbackId++;
    callbacks.set(id, callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Native code hands over events in batches, in emission order. An entry is [callbackId, event],
  // or [callbackId, envelope, payloads]: one event per payload, each the envelope with its payload.
  function deliver(batch) {
    for (const [id, event, payloads] of batch) {
      if (payloads === undefined) {
        call(id, event);
        continue;
      }
      const withPayload = eventsOf(event);
      for (const payload of payloads) call(id, withPayload(payload));
    }
  }

  // The envelope's members in order, then the payload, as a spread would copy them. The two
  // envelopes native code writes are built as literals: one object layout for a whole run costs
  // a fraction of adding members by name on a fast stream.
  function eventsOf(envelope) {
    const names = Object.keys(envelope);
    const { event, streamId, id } = envelope;
    if (names.length === 3 && names[0] === "event" && names[1] === "streamId" && names[2] === "id") {
      return (payload) => ({ event, streamId, id, payload });
    }
    if (names.length === 2 && names[0] === "event" && names[1] === "id") return (payload) => ({ event, id, payload });
    return (payload) => {
      const each = {};
      for (let i = 0; i < names.length; i++) each[names[i]] = envelope[names[i]];
      each.payload = payload;
      return each;
    };
  }

  function call(id, event) {
    const callback = callbacks.get(id);
    if (!callback) return;
    try {
      callback(event);
    } catch (error) {
      console.error(error);
    }
  }

  Object.defineProperty(window, "__ZIRVANTA__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, deliver, acceptBytes }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
