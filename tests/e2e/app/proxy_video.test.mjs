// proxy_video in the real app: a video on the (fake) Gemini host, fetched with the key saved from
// the page into a private keyring, reaches the page as a Uint8Array of exactly its bytes. The web
// process's extension hands them to the bridge as one buffer; without it (and for an empty body)
// they come through the app scheme under a one-time token, which nothing can use again.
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

// In the page: proxy_video of `url`, and the addresses of the answers the bridge read through the
// app scheme meanwhile (seen where it reads their body).
const PROXY_WATCHING_READS = `
  async function proxyWatchingReads(url) {
    const arrayBuffer = Response.prototype.arrayBuffer;
    const reads = [];
    Response.prototype.arrayBuffer = function () {
      reads.push(this.url);
      return arrayBuffer.call(this);
    };
    try {
      return { answer: await window.__ZIRVANTA__.invoke("proxy_video", { url, provider: "google" }), reads };
    } finally {
      Response.prototype.arrayBuffer = arrayBuffer;
    }
  }`;

// In the page: proxy_video of args[0], with the bytes' checksum and how many answers the bridge
// read through the app scheme.
const CALL_COUNTING_READS = `${PROXY_WATCHING_READS}
  const { answer, reads: { length: reads } } = await proxyWatchingReads(args[0]);
  let hash = 0x811c9dc5;
  for (let i = 0; i < answer.length; i++) hash = Math.imul(hash ^ answer[i], 0x01000193) >>> 0;
  return { isBytes: answer instanceof Uint8Array, length: answer.length, hash, head: Array.from(answer.subarray(0, 16)), reads };`;

/** One app per suite, in the shared keyring, with the video host's origin as Gemini's. */
function appWithVideoHost(extraArgs) {
  const context = { body: videoBytes(SIZE) };
  before(async () => {
    context.keyring = await startPrivateKeyring();
    context.host = await startVideoHost({ key: KEY, body: context.body });
    context.root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-proxy-"));
    const origins = path.join(context.root, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ gemini: context.host.origin }));
    await withSessionBus(context.keyring.address, async () => {
      context.driver = await startDriver();
      context.app = await context.driver.newSession([`--test-provider-origins=${origins}`, ...extraArgs]);
    });
    await context.app.run(`await window.__ZIRVANTA__.invoke("save_api_key", { provider: "gemini", key: args[0] });`, KEY);
  });
  after(async () => {
    await context.app?.close().catch(() => {});
    await context.driver?.close();
    await context.host?.close();
    await context.keyring?.close();
    if (context.root) fs.rmSync(context.root, { recursive: true, force: true });
  });
  return context;
}

async function answersFiveMegabytes(context, expectedReads) {
  const { value, error } = await context.app.run(CALL_COUNTING_READS, context.host.videoUrl);
  assert.equal(error, undefined);
  assert.equal(value.isBytes, true);
  assert.equal(value.length, SIZE);
  assert.equal(value.hash, checksum(context.body));
  assert.deepEqual(value.head, Array.from(context.body.subarray(0, 16)));
  assert.equal(value.reads, expectedReads);
  const last = context.host.requests[context.host.requests.length - 1];
  assert.equal(last.headers["x-goog-api-key"], KEY);
}

describe("proxy_video in the app, bytes handed over by the web process", () => {
  const context = appWithVideoHost([]);

  it("answers a 5 MB video as exactly its bytes, with no fetch through the app scheme", async () => {
    await answersFiveMegabytes(context, 0);
  });

  it("hands over small bodies exactly; an empty body comes through the app scheme as an empty array", async () => {
    const cases = [
      { body: Buffer.from([0, 255, 10, 0, 128, 255]), reads: 0 },
      { body: Buffer.from([7]), reads: 0 },
      { body: Buffer.alloc(0), reads: 1 },
    ];
    try {
      for (const { body, reads } of cases) {
        context.host.serve(body);
        const { value, error } = await context.app.run(CALL_COUNTING_READS, context.host.videoUrl);
        assert.equal(error, undefined);
        assert.equal(value.isBytes, true);
        assert.deepEqual([value.length, value.hash, value.reads], [body.length, checksum(body), reads], `body of ${body.length}`);
      }
    } finally {
      context.host.serve(context.body);
    }
  });

  it("a page reloaded while a video is on its way loses nothing else: the next call gets its bytes", async () => {
    const { app, host } = context;
    host.holdAnswers(1500);
    try {
      const before = host.requests.length;
      const until = async (condition, what) => {
        for (let waited = 0; !condition(); waited += 50) {
          if (waited > 10000) throw new Error(what);
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      };
      await app.execute(`window.__ZIRVANTA__.invoke("proxy_video", { url: arguments[0], provider: "google" }); return null`, host.videoUrl);
      await until(() => host.requests.length > before, "the video was never asked for");
      await app.execute("location.reload(); return null");
      await app.waitFor(`return document.readyState === "complete" && typeof window.__ZIRVANTA__ === "object"`);
      // The held answer arrives after the reload, for a page that never asked for it.
      await until(() => host.requests[before].answeredAt !== undefined, "the held answer was never sent");
      await new Promise((resolve) => setTimeout(resolve, 500));
    } finally {
      host.holdAnswers(0);
    }
    await answersFiveMegabytes(context, 0);
  });

  it("refuses an address on another host and sends nothing", async () => {
    const before = context.host.requests.length;
    const { value } = await context.app.run(
      `try { await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" }); return "resolved"; }
       catch (error) { return String(error); }`,
      context.host.videoUrl.replace("127.0.0.1", "localhost"),
    );
    assert.equal(value, "The video address is not one on the Gemini API host; nothing was sent.");
    assert.equal(context.host.requests.length, before);
  });
});

describe("proxy_video in the app, bytes fetched through the app scheme (no web process extension)", () => {
  const context = appWithVideoHost(["--test-no-web-extension"]);

  it("answers a 5 MB video as exactly its bytes", async () => {
    await answersFiveMegabytes(context, 1);
  });

  it("hands the bytes over once: their address is refused the second time, unknown ones always; an empty body is an empty array", async () => {
    context.host.serve(Buffer.from([0, 255, 10, 0, 128, 255]));
    try {
      const { value, error } = await context.app.run(
        `${PROXY_WATCHING_READS}
         const read = (url) => fetch(url).then((response) => response.arrayBuffer()).then((buffer) => "read " + buffer.byteLength, () => "refused");
         const { answer, reads: used } = await proxyWatchingReads(args[0]);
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
        context.host.videoUrl,
        REPLY_BYTES_URL,
      );
      assert.equal(error, undefined);
      assert.equal(value.isBytes, true);
      assert.deepEqual(value.bytes, [0, 255, 10, 0, 128, 255]);
      assert.equal(value.reads, 1);
      assert.match(value.token, /^[0-9a-f]{64}$/);
      assert.deepEqual([value.again, value.unknown, value.noToken], ["refused", "refused", "refused"]);

      context.host.serve(Buffer.alloc(0));
      const { value: none } = await context.app.run(
        `const answer = await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" });
         return { isBytes: answer instanceof Uint8Array, length: answer.length };`,
        context.host.videoUrl,
      );
      assert.deepEqual(none, { isBytes: true, length: 0 });
    } finally {
      context.host.serve(context.body);
    }
  });

});
