// A streamed chat answer in the real app: the page's stream_text call, with the provider origin
// pointed at a fake on 127.0.0.1, receives its pieces in order, each carrying its streamId, then
// "stream-complete", and only then its answer.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { startPrivateKeyring, withSessionBus } from "./private_keyring.mjs";
import { startDriver } from "./webdriver.mjs";

function chunk(content) {
  return `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\n\n`;
}

// Pieces that must arrive byte for byte: quotes, escapes, controls, line separators, empty ones.
function piecesOf(side) {
  const pieces = [];
  for (let i = 0; i < 40; i++) pieces.push(`${side} ${i} `, "", '"q"\\', "it's", "a\nb\r\t\u0001", "ö€😀", "\u2028\u2029</script>");
  return pieces;
}

// Two streams written in turns, several pieces in each write, so each read carries a run of
// pieces of one stream while the other stream's runs go between them.
function interleave(waiting) {
  const writes = { left: [], right: [] };
  for (const side of ["left", "right"]) {
    const pieces = piecesOf(side);
    for (let i = 0; i < pieces.length; i += 30) writes[side].push(pieces.slice(i, i + 30).map(chunk).join(""));
    writes[side].push("data: [DONE]\n\n");
  }
  let turn = 0;
  const step = () => {
    const side = turn % 2 === 0 ? "left" : "right";
    turn++;
    const next = writes[side].shift();
    if (next !== undefined) {
      if (writes[side].length === 0) waiting.get(side).end(next);
      else waiting.get(side).write(next);
    }
    if (writes.left.length || writes.right.length) setTimeout(step, 5);
  };
  step();
}

describe("streamed chat in the app", () => {
  const waiting = new Map();
  let keyring;
  let driver;
  let folder;
  let server;
  const requests = [];

  before(async () => {
    server = http.createServer((request, response) => {
      let body = "";
      request.on("data", (data) => (body += data));
      request.on("end", () => {
        requests.push({ path: request.url, authorization: request.headers.authorization, body });
        response.writeHead(200, { "Content-Type": "text/event-stream" });
        const pair = /"content":"(left|right)"/.exec(body);
        if (pair) {
          waiting.set(pair[1], response);
          if (waiting.size === 2) interleave(waiting);
          return;
        }
        // The multi-byte character is split between two writes.
        const pieces = [chunk("Hel"), chunk("lo"), chunk(" wörld")].join("") + "data: [DONE]\n\n";
        const bytes = Buffer.from(pieces);
        const cut = bytes.indexOf(Buffer.from("ö")) + 1;
        response.write(bytes.subarray(0, cut));
        response.end(bytes.subarray(cut));
      });
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-stream-"));
    keyring = await startPrivateKeyring();
    await withSessionBus(keyring.address, async () => {
      driver = await startDriver();
    });
  });

  after(async () => {
    await driver?.close();
    await keyring?.close();
    await new Promise((resolve) => server?.close(resolve));
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it("delivers the pieces in order with their streamId before the answer, and without one when none is given", async () => {
    const origins = path.join(folder, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: `http://127.0.0.1:${server.address().port}` }));
    const app = await withSessionBus(keyring.address, () => driver.newSession([`--test-provider-origins=${origins}`]));
    try {
      const { value } = await app.run(`
        const bridge = window.__ZIRVANTA__;
        const seen = [];
        const record = (e) => seen.push([e.event, e.streamId, e.payload, Object.keys(e).join(",")]);
        const onToken = bridge.transformCallback(record);
        const onComplete = bridge.transformCallback(record);
        await bridge.invoke("plugin:event|listen", { event: "stream-token", target: { kind: "Any" }, handler: onToken });
        await bridge.invoke("plugin:event|listen", { event: "stream-complete", target: { kind: "Any" }, handler: onComplete });
        await bridge.invoke("save_api_key", { provider: "openai", key: "sk-e2e" });
        for (const streamId of ["node-7", undefined]) {
          const answer = await bridge.invoke("stream_text", {
            messages: [{ role: "user", content: "Hi" }],
            model: "gpt-4o-mini",
            target: { providerId: "openai", modelId: "gpt-4o-mini" },
            streamId,
          });
          seen.push(["answer", answer]);
        }
        return seen;`);
      const keyed = "event,streamId,id,payload";
      const plain = "event,id,payload";
      assert.deepEqual(value, [
        ["stream-token", "node-7", "Hel", keyed],
        ["stream-token", "node-7", "lo", keyed],
        ["stream-token", "node-7", " wörld", keyed],
        ["stream-complete", "node-7", null, keyed],
        ["answer", null],
        ["stream-token", null, "Hel", plain],
        ["stream-token", null, "lo", plain],
        ["stream-token", null, " wörld", plain],
        ["stream-complete", null, null, plain],
        ["answer", null],
      ]);
      assert.equal(requests.length, 2);
      for (const request of requests) {
        assert.equal(request.path, "/v1/chat/completions");
        assert.equal(request.authorization, "Bearer sk-e2e");
        assert.equal(request.body, JSON.stringify({ messages: [{ content: "Hi", role: "user" }], model: "gpt-4o-mini", stream: true }));
      }
    } finally {
      await app.close().catch(() => {});
    }
  });

  it("keeps two interleaved streams apart, every piece exact and in order, each completed after its last piece", async () => {
    const origins = path.join(folder, "origins-pair.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: `http://127.0.0.1:${server.address().port}` }));
    const app = await withSessionBus(keyring.address, () => driver.newSession([`--test-provider-origins=${origins}`]));
    try {
      const { value } = await app.run(`
        const bridge = window.__ZIRVANTA__;
        const seen = { left: [], right: [], other: [] };
        const record = (e) => (seen[e.streamId] ?? seen.other).push([e.event, e.payload, Object.keys(e).join(",")]);
        // A listener that gives up after its first piece hears no later piece of the same read.
        let once = 0;
        const onceId = bridge.transformCallback(() => { once++; bridge.unregisterCallback(onceId); });
        for (const [event, handler] of [["stream-token", bridge.transformCallback(record)],
                                        ["stream-complete", bridge.transformCallback(record)],
                                        ["stream-token", onceId]])
          await bridge.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
        await bridge.invoke("save_api_key", { provider: "openai", key: "sk-e2e" });
        const ask = (side) => bridge.invoke("stream_text", {
          messages: [{ role: "user", content: side }],
          model: "gpt-4o-mini",
          target: { providerId: "openai", modelId: "gpt-4o-mini" },
          streamId: side,
        }).then((answer) => seen[side].push(["answer", answer]));
        await Promise.all([ask("left"), ask("right")]);
        return { seen, once };`);
      for (const side of ["left", "right"]) {
        const expected = piecesOf(side).map((piece) => ["stream-token", piece, "event,streamId,id,payload"]);
        expected.push(["stream-complete", null, "event,streamId,id,payload"], ["answer", null]);
        assert.deepEqual(value.seen[side], expected, side);
      }
      assert.deepEqual(value.seen.other, []);
      assert.equal(value.once, 1);
    } finally {
      await app.close().catch(() => {});
    }
  });
});
