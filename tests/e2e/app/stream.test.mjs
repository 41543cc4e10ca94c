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

describe("streamed chat in the app", () => {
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

  it("delivers the pieces in order with their streamId before the answer", async () => {
    const origins = path.join(folder, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: `http://127.0.0.1:${server.address().port}` }));
    const app = await withSessionBus(keyring.address, () => driver.newSession([`--test-provider-origins=${origins}`]));
    try {
      const { value } = await app.run(`
        const bridge = window.__ZIRVANTA__;
        const seen = [];
        const onToken = bridge.transformCallback((e) => seen.push([e.event, e.streamId, e.payload]));
        const onComplete = bridge.transformCallback((e) => seen.push([e.event, e.streamId, e.payload]));
        await bridge.invoke("plugin:event|listen", { event: "stream-token", target: { kind: "Any" }, handler: onToken });
        await bridge.invoke("plugin:event|listen", { event: "stream-complete", target: { kind: "Any" }, handler: onComplete });
        await bridge.invoke("save_api_key", { provider: "openai", key: "sk-e2e" });
        const answer = await bridge.invoke("stream_text", {
          messages: [{ role: "user", content: "Hi" }],
          model: "gpt-4o-mini",
          target: { providerId: "openai", modelId: "gpt-4o-mini" },
          streamId: "node-7",
        });
        seen.push(["answer", answer]);
        return seen;`);
      assert.deepEqual(value, [
        ["stream-token", "node-7", "Hel"],
        ["stream-token", "node-7", "lo"],
        ["stream-token", "node-7", " wörld"],
        ["stream-complete", "node-7", null],
        ["answer", null],
      ]);
      assert.equal(requests.length, 1);
      assert.equal(requests[0].path, "/v1/chat/completions");
      assert.equal(requests[0].authorization, "Bearer sk-e2e");
      assert.equal(requests[0].body, JSON.stringify({ messages: [{ content: "Hi", role: "user" }], model: "gpt-4o-mini", stream: true }));
    } finally {
      await app.close().catch(() => {});
    }
  });
});
