// proxy_video in the real app: a video on the (fake) Gemini host, fetched with the key saved from
// the page into a private keyring, reaches the page as a Uint8Array of exactly its bytes. The
// bytes come through the app scheme under a one-time token, which nothing can use again.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDriver } from "./webdriver.mjs";
import { checksum, startVideoHost, videoBytes } from "./fake_video_host.mjs";
import { startPrivateKeyring, withSessionBus } from "./private_keyring.mjs";

const KEY = "AIza-test-video-key";
const SIZE = 5 * 1024 * 1024;
const REPLY_BYTES_URL = "app://localhost/__zirvanta__/reply/";

describe("proxy_video in the app", () => {
  let keyring;
  let host;
  let driver;
  let app;
  let root;
  const body = videoBytes(SIZE);

  before(async () => {
    keyring = await startPrivateKeyring();
    host = await startVideoHost({ key: KEY, body });
    root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-proxy-"));
    const origins = path.join(root, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ gemini: host.origin }));
    await withSessionBus(keyring.address, async () => {
      driver = await startDriver();
      app = await driver.newSession([`--test-provider-origins=${origins}`]);
    });
  });
  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
    await host?.close();
    await keyring?.close();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  it("answers a 5 MB video as exactly its bytes", async () => {
    const { value, error } = await app.run(
      `const bridge = window.__ZIRVANTA__;
       await bridge.invoke("save_api_key", { provider: "gemini", key: args[0] });
       const answer = await bridge.invoke("proxy_video", { url: args[1], provider: "google" });
       const bytes = new Uint8Array(answer);
       let hash = 0x811c9dc5;
       for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
       return { isBytes: answer instanceof Uint8Array, length: bytes.length, hash, head: Array.from(bytes.subarray(0, 16)) };`,
      KEY,
      host.videoUrl,
    );
    assert.equal(error, undefined);
    assert.equal(value.isBytes, true);
    assert.equal(value.length, SIZE);
    assert.equal(value.hash, checksum(body));
    assert.deepEqual(value.head, Array.from(body.subarray(0, 16)));
    assert.equal(host.requests.length, 1);
    assert.equal(host.requests[0].headers["x-goog-api-key"], KEY);
  });

  it("hands the bytes over once: their address is refused the second time, unknown ones always; an empty body is an empty array", async () => {
    host.serve(Buffer.from([0, 255, 10, 0, 128, 255]));
    try {
      const { value, error } = await app.run(
        `const read = (url) => fetch(url).then((response) => response.arrayBuffer()).then((buffer) => "read " + buffer.byteLength, () => "refused");
         // The address the bridge read the bytes from, seen where it reads the body.
         const used = [];
         const arrayBuffer = Response.prototype.arrayBuffer;
         Response.prototype.arrayBuffer = function () {
           used.push(this.url);
           return arrayBuffer.call(this);
         };
         let answer;
         try {
           answer = await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" });
         } finally {
           Response.prototype.arrayBuffer = arrayBuffer;
         }
         const last = used[used.length - 1];
         return {
           reads: used.length,
           isBytes: answer instanceof Uint8Array,
           bytes: Array.from(answer),
           token: last.slice(args[1].length),
           again: await read(last),
           unknown: await read(args[1] + "0".repeat(64)),
           noToken: await read(args[1]),
         };`,
        host.videoUrl,
        REPLY_BYTES_URL,
      );
      assert.equal(error, undefined);
      assert.equal(value.isBytes, true);
      assert.deepEqual(value.bytes, [0, 255, 10, 0, 128, 255]);
      assert.equal(value.reads, 1);
      assert.match(value.token, /^[0-9a-f]{64}$/);
      assert.deepEqual([value.again, value.unknown, value.noToken], ["refused", "refused", "refused"]);

      host.serve(Buffer.alloc(0));
      const { value: none } = await app.run(
        `const answer = await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" });
         return { isBytes: answer instanceof Uint8Array, length: answer.length };`,
        host.videoUrl,
      );
      assert.deepEqual(none, { isBytes: true, length: 0 });
    } finally {
      host.serve(body);
    }
  });

  it("refuses an address on another host and sends nothing", async () => {
    const before = host.requests.length;
    const { value } = await app.run(
      `try { await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" }); return "resolved"; }
       catch (error) { return String(error); }`,
      host.videoUrl.replace("127.0.0.1", "localhost"),
    );
    assert.equal(value, "The video address is not one on the Gemini API host; nothing was sent.");
    assert.equal(host.requests.length, before);
  });
});
