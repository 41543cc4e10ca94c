// A local model server on 127.0.0.1 speaking the public Ollama wire format the page uses:
// GET /api/tags, POST /api/pull (NDJSON progress), DELETE /api/delete, POST /api/chat.
// Like the real server's default, a request whose Origin it does not accept gets 403.
import http from "node:http";

const ACCEPTED_ORIGINS = [
  /^https?:\/\/(localhost|127\.0\.0\.1|0\.0\.0\.0)(:\d+)?$/,
  /^app:\/\//,
  /^file:\/\//,
  /^tauri:\/\//,
  /^vscode-webview:\/\//,
];

export function originAccepted(origin) {
  return origin === undefined || ACCEPTED_ORIGINS.some((pattern) => pattern.test(origin));
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
  });
}

/**
 * Starts the server. `models` are the installed names. A pull sends one progress line, then
 * waits until the test calls `finishPull(name)`; only then does it report "success" and install
 * the model. A pull the client abandons is recorded in `abandoned`. While `state.endlessChat` is
 * set, a chat answer sends one line, then a line that never ends until the client goes away;
 * `state.endless` says how many bytes of it were sent and whether the client cut it off.
 */
export async function startFakeLocalModelServer({ models = [] } = {}) {
  const state = { models: [...models], requests: [], abandoned: [], endlessChat: false, endless: { sent: 0, cut: false } };
  const waitingPulls = new Map();

  const server = http.createServer(async (request, response) => {
    const origin = request.headers.origin;
    const body = await readBody(request);
    state.requests.push({ method: request.method, path: request.url, origin, body });
    if (!originAccepted(origin)) {
      response.writeHead(403).end();
      return;
    }
    if (origin !== undefined) {
      response.setHeader("Access-Control-Allow-Origin", origin);
      response.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
      response.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization");
    }
    if (request.method === "OPTIONS") {
      response.writeHead(204).end();
      return;
    }
    const json = (status, value) => {
      response.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(value));
    };
    const name = () => {
      try {
        return JSON.parse(body).name ?? JSON.parse(body).model;
      } catch {
        return undefined;
      }
    };
    if (request.method === "GET" && request.url === "/api/tags") {
      json(200, { models: state.models.map((model) => ({ name: model, model, size: 1024, details: { family: "llama" } })) });
    } else if (request.method === "DELETE" && request.url === "/api/delete") {
      const model = name();
      if (!state.models.includes(model)) return json(404, { error: `model '${model}' not found` });
      state.models = state.models.filter((installed) => installed !== model);
      response.writeHead(200).end();
    } else if (request.method === "POST" && request.url === "/api/pull") {
      const model = name();
      response.writeHead(200, { "Content-Type": "application/x-ndjson" });
      response.write(JSON.stringify({ status: "pulling manifest" }) + "\n");
      response.write(JSON.stringify({ status: "downloading", digest: "sha256:00", total: 2048, completed: 1024 }) + "\n");
      let finished = false;
      response.on("close", () => {
        if (!finished) state.abandoned.push(model);
      });
      waitingPulls.set(model, () => {
        finished = true;
        state.models.push(model);
        response.end(JSON.stringify({ status: "success" }) + "\n");
      });
    } else if (request.method === "POST" && request.url === "/api/chat" && state.endlessChat) {
      response.writeHead(200, { "Content-Type": "application/x-ndjson" });
      response.write(JSON.stringify({ model: name(), message: { role: "assistant", content: "Start " }, done: false }) + '\n{"message":{"content":"');
      const piece = Buffer.alloc(1024 * 1024, "x");
      let closed = false;
      response.on("close", () => {
        closed = true;
        state.endless.cut = !response.writableFinished;
      });
      // Up to 1 GiB, a MiB at a time as the client takes it.
      while (!closed && state.endless.sent < 1024 * piece.length) {
        state.endless.sent += piece.length;
        if (!response.write(piece)) {
          await new Promise((resolve) => {
            const done = () => {
              response.off("drain", done).off("close", done);
              resolve();
            };
            response.on("drain", done).on("close", done);
          });
        }
      }
      response.end();
    } else if (request.method === "POST" && request.url === "/api/chat") {
      // A streamed answer: one JSON object per line, every line ended by a line feed.
      response.writeHead(200, { "Content-Type": "application/x-ndjson" });
      response.write(JSON.stringify({ model: name(), message: { role: "assistant", content: "Hello from " }, done: false }) + "\n");
      response.end(JSON.stringify({ model: name(), message: { role: "assistant", content: "the local model." }, done: true }) + "\n");
    } else {
      json(404, { error: "not found" });
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    state,
    /** True once a pull of `model` waits for the test. */
    pullWaiting: (model) => waitingPulls.has(model),
    finishPull: (model) => {
      waitingPulls.get(model)?.();
      waitingPulls.delete(model);
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
