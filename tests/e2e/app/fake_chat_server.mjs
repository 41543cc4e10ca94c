// A fake model server on 127.0.0.1 for the app's chat journeys: the OpenAI chat completions API
// (streamed answers as server-sent events, and plain answers for titles) and the local model
// server's "/api/chat" (one JSON object per line), written from their public wire formats.
import http from "node:http";

/** The last user text of an OpenAI-style message list. */
function lastQuestion(messages) {
  const last = [...(messages ?? [])].reverse().find((message) => message.role === "user");
  return typeof last?.content === "string" ? last.content : "";
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
  });
}

const pause = (ms = 15) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts the server. `answers(question)` gives the pieces of an answer (default: an echo),
 * streamed piece i at `i * pieceMs` after the start (those that fell due meanwhile together);
 * a question starting "fail" is refused with 401. Streams whose question starts "together"
 * wait until `together` such streams are open, then send their pieces in turns.
 */
export async function startFakeChatServer({ answers = (question) => [`You said: `, question], title = "Fake Title", together = 2, pieceMs = 15 } = {}) {
  const requests = [];
  const waiting = [];

  async function inTurns(send) {
    await new Promise((resolve) => {
      waiting.push(resolve);
      if (waiting.length >= together) waiting.splice(0).forEach((release) => release());
    });
    await send();
  }

  async function openAiStream(response, pieces) {
    response.writeHead(200, { "Content-Type": "text/event-stream" });
    const started = performance.now();
    for (let sent = 0; sent < pieces.length; ) {
      const due = Math.min(pieces.length, Math.floor((performance.now() - started) / pieceMs) + 1);
      let events = "";
      for (; sent < due; sent++) events += `data: ${JSON.stringify({ choices: [{ delta: { content: pieces[sent] } }] })}\n\n`;
      if (events) response.write(events);
      if (sent < pieces.length) await pause(pieceMs);
    }
    response.end("data: [DONE]\n\n");
  }

  async function localStream(response, pieces) {
    response.writeHead(200, { "Content-Type": "application/x-ndjson", "Access-Control-Allow-Origin": "*" });
    const lines = Buffer.from(
      pieces.map((piece) => JSON.stringify({ message: { role: "assistant", content: piece }, done: false }) + "\n").join("") +
        JSON.stringify({ done: true }) + "\n",
    );
    // Cut inside a line and inside a two-byte character, so both arrive in two chunks.
    const inChar = lines.indexOf(0xc3) + 1;
    const cuts = [...new Set([0, 7, inChar > 0 ? inChar : 9, lines.length])].sort((a, b) => a - b);
    for (let i = 0; i + 1 < cuts.length; i++) {
      response.write(lines.subarray(cuts[i], cuts[i + 1]));
      await pause();
    }
    response.end();
  }

  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (request.method === "OPTIONS") {
      response.writeHead(204, {
        "Access-Control-Allow-Origin": "*",
        "Access-Control-Allow-Methods": "POST, GET, OPTIONS",
        "Access-Control-Allow-Headers": "Content-Type",
      });
      response.end();
      return;
    }
    const text = await readBody(request);
    let body = {};
    try {
      body = JSON.parse(text || "{}");
    } catch {
      body = {};
    }
    requests.push({ method: request.method, path: url.pathname, headers: request.headers, body });
    const question = lastQuestion(body.messages);
    if (url.pathname === "/v1/chat/completions" && body.stream !== true) {
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: title } }] }));
      return;
    }
    if (url.pathname === "/v1/chat/completions") {
      if (question.startsWith("fail")) {
        response.writeHead(401, { "Content-Type": "application/json" });
        response.end(JSON.stringify({ error: { message: "Incorrect API key provided" } }));
        return;
      }
      const send = () => openAiStream(response, answers(question));
      if (question.startsWith("together")) await inTurns(send);
      else await send();
      return;
    }
    if (url.pathname === "/api/chat") {
      await localStream(response, answers(question));
      return;
    }
    response.writeHead(404, { "Content-Type": "application/json" });
    response.end('{"error":"not found"}');
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
