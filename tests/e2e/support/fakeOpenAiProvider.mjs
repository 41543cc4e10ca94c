// An OpenAI-compatible provider on 127.0.0.1: GET /v1/models and /models list its models to the
// one key it accepts, GET /v1/models/{id} looks one up; POST /v1/chat/completions answers a title (a plain answer) or streams an
// answer as server-sent events, or fails the way `chat` says. It records every request, the
// Authorization header included.
import http from "node:http";

/** The last user text of a message list (the text parts of a list content joined). */
export function lastQuestion(messages) {
  const last = [...(messages ?? [])].reverse().find((message) => message.role === "user");
  if (typeof last?.content === "string") return last.content;
  return Array.isArray(last?.content) ? last.content.filter((part) => part.type === "text").map((part) => part.text).join("") : "";
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
  });
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 10));
const event = (value) => `data: ${JSON.stringify(value)}\n\n`;
const piece = (content) => event({ choices: [{ index: 0, delta: { content } }] });

/**
 * Plays one chat behaviour:
 * - `{ pieces }`: streamed one event each, then "[DONE]";
 * - `before` (a promise): nothing is sent until it settles; `between` (a function giving a
 *   promise): awaited before each piece after the first;
 * - `end`: after the pieces, "drop" (the connection is cut), "malformed" (a data line that is
 *   not JSON, then the rest of the stream), "error-event" (`error` as an event, then nothing),
 *   "stall" (nothing more, the connection kept open), "endless-line" (one data line that never
 *   ends until the client goes away);
 * - `{ status, body }`: a refusal with that body (a text or bytes).
 */
async function play(behaviour, request, response) {
  if (behaviour.before) await behaviour.before;
  if (behaviour.status !== undefined) {
    response.writeHead(behaviour.status, { "Content-Type": "application/json" });
    response.end(behaviour.body ?? "");
    return;
  }
  response.writeHead(200, { "Content-Type": "text/event-stream" });
  for (const [index, text] of (behaviour.pieces ?? []).entries()) {
    if (index > 0) await (behaviour.between ? behaviour.between() : tick());
    response.write(piece(text));
  }
  switch (behaviour.end) {
    case "drop":
      await tick();
      response.socket?.destroy();
      return;
    case "malformed":
      response.write('data: {"choices": [{"delta": {"content": "cut\n\n');
      response.end(piece(" after") + "data: [DONE]\n\n");
      return;
    case "error-event":
      response.end(event({ error: behaviour.error }));
      return;
    case "stall":
      return;
    case "endless-line": {
      const filler = Buffer.alloc(64 * 1024, "a");
      response.write("data: ");
      let open = true;
      request.socket.once("close", () => (open = false));
      while (open && !response.destroyed) {
        if (!response.write(filler)) await new Promise((resolve) => response.once("drain", resolve).once("close", resolve));
      }
      return;
    }
    default:
      response.end("data: [DONE]\n\n");
  }
}

/**
 * Starts the provider. `chat(question, body)` gives the behaviour of a streamed answer (default:
 * an echo in two pieces); `title` is the plain answer of a request that does not stream.
 */
export async function startFakeOpenAiProvider({ key, models, chat = (question) => ({ pieces: ["You said: ", question] }), title = "Fake Title" }) {
  const requests = [];
  const server = http.createServer(async (request, response) => {
    const text = await readBody(request);
    let body = null;
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
    requests.push({ method: request.method, path: request.url, authorization: request.headers.authorization, body });
    const origin = request.headers.origin;
    if (origin !== undefined) {
      response.setHeader("Access-Control-Allow-Origin", origin);
      response.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
    }
    if (request.method === "OPTIONS") return response.writeHead(204).end();
    const json = (status, value) => response.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(value));
    if (request.headers.authorization !== `Bearer ${key}`) {
      return json(401, { error: { message: "Incorrect API key provided.", type: "invalid_request_error" } });
    }
    if (request.method === "GET" && (request.url === "/v1/models" || request.url === "/models")) {
      return json(200, { object: "list", data: models.map((model) => ({ object: "model", owned_by: "fake", ...model })) });
    }
    const lookedUp = request.method === "GET" && /^\/v1\/models\/(.+)$/.exec(request.url);
    if (lookedUp) {
      const model = models.find((candidate) => candidate.id === decodeURIComponent(lookedUp[1]));
      return model ? json(200, { object: "model", owned_by: "fake", ...model }) : json(404, { error: { message: "The model does not exist." } });
    }
    if (request.method === "POST" && (request.url === "/v1/chat/completions" || request.url === "/chat/completions")) {
      if (body?.stream !== true) return json(200, { choices: [{ index: 0, message: { role: "assistant", content: title } }] });
      return play(await chat(lastQuestion(body.messages), body), request, response);
    }
    json(404, { error: { message: "Unknown path." } });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    /** The bodies of the streamed chat requests, in order. */
    chats: () => requests.filter((request) => request.path.endsWith("/chat/completions") && request.body?.stream === true).map((request) => request.body),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
