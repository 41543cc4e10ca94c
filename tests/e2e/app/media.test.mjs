// The image and video nodes in the real app: the test build's OpenAI and Gemini origins point
// at the fake media provider on 127.0.0.1, the keys live in a real keyring on a private bus.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { geminiError, openAiError, samplePng, sampleVideo, startFakeMediaProvider } from "../support/fakeMediaProvider.mjs";
import { ELEMENT, find, openCanvas, showCanvas, storedData } from "./canvas_page.mjs";
import { saveApiKeys, startDriver } from "./webdriver.mjs";

const ENTER = "\uE007";
const GEMINI_KEY = "AIza-fake-media-key";
const OPENAI_KEY = "sk-fake-media-key";
// A video job is polled every five seconds: a few polls take tens of seconds.
const VIDEO_WAIT_MS = 90000;

const node = (id, type, x, data) => ({ id, type, position: { x, y: 0 }, data: { id, ...data }, style: { width: 384, height: 397 } });
const imageNode = (id, x, data) => node(id, "image", x, { title: "Image Gen", prompt: "", images: [], model: "gemini-2.5-flash-image", status: "idle", ...data });
const videoNode = (id, x, data) => node(id, "video", x, { title: "Video Gen", prompt: "", videos: [], model: "veo-2.0-generate-001", status: "idle", ...data });
const textNode = (id, x, text) => node(id, "text", x, { title: "Notes", text });
const edge = (source, target) => ({ id: `${source}-${target}`, source, target });

const inNode = (id, css = "") => `.react-flow__node[data-id="${id}"] ${css}`;
const nodeText = (app, id) => app.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, inNode(id));

async function generate(app, id, prompt) {
  const field = await find(app, inNode(id, "textarea"));
  await app.post(`/element/${field}/value`, { text: prompt + ENTER });
}

/** Moves the pointer over the element `css` matches, as a user's mouse would. */
async function hover(app, css) {
  const target = await find(app, css);
  await app.post("/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: { [ELEMENT]: target }, x: 0, y: 0 }] }],
  });
}

/** Waits until the condition script `condition`, given `args`, holds; the bound only ends a hang. */
async function waitUntil(app, condition, args = [], timeoutMs = 60000) {
  const start = Date.now();
  for (;;) {
    if (await app.execute(condition, ...args)) return;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for: ${condition} ${JSON.stringify(args)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Waits until the test build's record (it notes finished downloads) holds an entry `predicate` takes. */
async function recordShows(record, predicate, what) {
  for (let attempt = 0; attempt < 1200; attempt++) {
    const found = fs.readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)).find(predicate);
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the record never showed ${what}: it holds ${fs.readFileSync(record, "utf8")}`);
}

describe("image and video nodes in the app", () => {
  let provider;
  let driver;
  let app;
  let origins;
  let record;
  const picture = samplePng([30, 140, 220]);
  const startImage = samplePng([250, 200, 20]);
  const video = sampleVideo();

  // The test build records finished downloads here.
  const newSession = () => driver.newSession([`--test-provider-origins=${origins}`, `--test-record=${record}`]);
  const waitForRecord = (predicate, what) => recordShows(record, predicate, what);

  before(async () => {
    provider = await startFakeMediaProvider({ openaiKey: OPENAI_KEY, geminiKey: GEMINI_KEY, image: picture, video, title: "Lighthouse Study" });
    driver = await startDriver({ keyring: true });
    origins = path.join(driver.home, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: provider.origin, gemini: provider.origin }));
    record = path.join(driver.home, "record.jsonl");
    fs.writeFileSync(record, "");
    app = await newSession();
    await saveApiKeys(app, { gemini: GEMINI_KEY, openai: OPENAI_KEY });
  });

  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
    await provider?.close();
  });

  it("generates a picture from the prompt and its upstream text, downloads it and shows it after a restart", async () => {
    await openCanvas(app, { nodes: [textNode("t", 0, "a lighthouse at dusk"), imageNode("img", 500, { title: "Untitled" })], edges: [edge("t", "img")] });
    await generate(app, "img", "in watercolour");
    const expected = `data:image/png;base64,${picture.toString("base64")}`;
    const shownImage = inNode("img", 'img[alt="Generated AI"]');
    await waitUntil(app, `return document.querySelector(arguments[0])?.src === arguments[1]`, [shownImage, expected]);

    const [asked] = provider.requestsOf("gemini-image").filter((request) => request.path.includes("gemini-2.5-flash-image"));
    assert.equal(asked.query.key, GEMINI_KEY);
    assert.deepEqual(asked.body, {
      contents: [{ parts: [{ text: "PREVIOUS CONTEXT:\n[USER]: a lighthouse at dusk\n\nIMAGE PROMPT:\nin watercolour" }] }],
      generationConfig: { responseModalities: ["IMAGE"] },
    });
    await app.waitFor(`return document.querySelector(${JSON.stringify(inNode("img"))}).textContent.includes("Lighthouse Study")`);
    const stored = await storedData(app, "img");
    assert.deepEqual([stored.images, stored.status, stored.prompt, stored.title], [[expected], "idle", "in watercolour", "Lighthouse Study"]);

    await hover(app, inNode("img", '[data-testid="image-body"]'));
    await app.post(`/element/${await find(app, inNode("img", 'button[aria-label="Download"]'))}/click`);
    const finished = await waitForRecord((entry) => entry.download === "finished", "a finished download");
    assert.equal(path.dirname(finished.path), path.join(driver.home, "Downloads"));
    assert.match(path.basename(finished.path), /^generated-\d+\.png$/);
    assert.deepEqual(fs.readFileSync(finished.path), picture);
    assert.equal(await app.url(), "app://localhost/canvas");

    await app.close();
    app = await newSession();
    await showCanvas(app);
    assert.equal(await app.execute(`return document.querySelector(arguments[0])?.src`, shownImage), expected);
  });

  it("generates a Veo video from the upstream picture and plays it through the proxy", async () => {
    provider.settings.pendingPolls = 2;
    const earlier = provider.requests.length;
    const startUrl = `data:image/png;base64,${startImage.toString("base64")}`;
    await openCanvas(app, { nodes: [imageNode("pic", 0, { prompt: "a red kite", images: [startUrl] }), videoNode("vid", 500)], edges: [edge("pic", "vid")] });
    assert.ok((await nodeText(app, "vid")).includes("Img Input"));
    await generate(app, "vid", "the kite climbs");
    await waitUntil(app, `return document.querySelector(arguments[0])?.textContent.includes("Generating Video...")`, [inNode("vid")]);

    const player = inNode("vid", '[data-testid="video-player"]');
    await waitUntil(app, `return document.querySelector(arguments[0])?.src.startsWith("blob:app://localhost/")`, [player], VIDEO_WAIT_MS);
    const [started] = provider.requestsOf("veo");
    assert.equal(started.path, "/v1beta/models/veo-2.0-generate-001:predictLongRunning");
    assert.equal(started.query.key, GEMINI_KEY);
    assert.deepEqual(started.body, {
      instances: [
        {
          prompt: "PREVIOUS CONTEXT:\n[USER]: [Context Image] Prompt: a red kite\n\nVIDEO PROMPT:\nthe kite climbs",
          image: { bytesBase64Encoded: startImage.toString("base64"), mimeType: "image/png" },
        },
      ],
      parameters: { aspectRatio: "16:9", sampleCount: 1 },
    });
    const [file] = provider.requestsOf("video-file");
    assert.equal(file.headers["x-goog-api-key"], GEMINI_KEY);
    const stored = await storedData(app, "vid");
    assert.deepEqual([stored.images, stored.status], [[`${provider.origin}${file.path}?alt=media`], "idle"]);
    assert.deepEqual(
      provider.requests.slice(earlier).map((request) => request.kind),
      ["veo", "veo-poll", "veo-poll", "veo-poll", "video-file"],
      "a node titled Video Gen asks for no title",
    );

    // Played by the web view's media stack: enough data for the current frame, and time moves on.
    await waitUntil(app, `const video = document.querySelector(arguments[0]); return video.readyState >= 2 && !video.paused`, [player]);
    const first = await app.execute(`return document.querySelector(arguments[0]).currentTime`, player);
    await waitUntil(app, `return document.querySelector(arguments[0]).currentTime > arguments[1]`, [player, first]);
    const shown = await app.execute(
      `const video = document.querySelector(arguments[0]); return [video.videoWidth, video.videoHeight, video.error, video.muted, video.loop]`,
      player,
    );
    assert.deepEqual(shown, [160, 96, null, true, true]);

    await hover(app, inNode("vid", '[data-testid="video-body"]'));
    await app.post(`/element/${await find(app, inNode("vid", 'button[aria-label="Download"]'))}/click`);
    const saved = await waitForRecord((entry) => entry.download === "finished" && /zirvant-video-\d+\.mp4$/.test(entry.path), "the saved video");
    assert.equal(path.dirname(saved.path), path.join(driver.home, "Downloads"));
    assert.deepEqual(fs.readFileSync(saved.path), video);
    assert.equal(await app.url(), "app://localhost/canvas");
  });

  const failNext = (kind, status, body) => () => void provider.failNext(kind, status, body);
  const refusal = openAiError("Your request was rejected as a result of our safety system.", "invalid_request_error", "content_policy_violation");
  const quota = geminiError(429, "Resource has been exhausted (e.g. check quota).", "RESOURCE_EXHAUSTED");
  for (const failure of [
    {
      name: "an OpenAI image refusal",
      canvas: () => [imageNode("n", 0, { model: "dall-e-3" })],
      prepare: failNext("openai-image", 400, refusal),
      shown: `OpenAI Error: ${JSON.stringify(refusal)}`,
    },
    {
      name: "a Veo quota error",
      canvas: () => [videoNode("n", 0)],
      prepare: failNext("veo", 429, quota),
      shown: `Gemini Veo Error: ${JSON.stringify(quota)}`,
    },
    {
      name: "a finished Sora job without a video",
      canvas: () => [videoNode("n", 0, { model: "sora-1.0-turbo" })],
      prepare: () => {
        Object.assign(provider.settings, { emptySoraJob: true, pendingPolls: 0 });
        return () => Object.assign(provider.settings, { emptySoraJob: false });
      },
      shown: "The video job finished but returned no video address.",
    },
  ]) {
    it(`shows ${failure.name} on the node, and Retry clears it`, async () => {
      const undo = failure.prepare();
      try {
        await openCanvas(app, { nodes: failure.canvas() });
        await generate(app, "n", "something");
        const error = inNode("n", '[data-testid="generation-error"]');
        await waitUntil(app, `return !!document.querySelector(arguments[0])`, [error]);
        const text = await app.execute(`return document.querySelector(arguments[0]).textContent`, error);
        assert.equal(text, `Generation Failed${failure.shown}Retry`);
        const stored = await storedData(app, "n");
        assert.deepEqual([stored.status, stored.errorMessage], ["error", failure.shown]);
        const [block, card] = await app.execute(
          `return [arguments[0], arguments[1]].map((css) => { const box = document.querySelector(css).getBoundingClientRect(); return [box.left, box.right]; })`,
          error,
          inNode("n", "[data-slot=card]"),
        );
        assert.ok(block[0] >= card[0] && block[1] <= card[1], `the error block ${block} lies inside the card ${card}`);

        await app.post(`/element/${await find(app, `${error} button`)}/click`);
        await waitUntil(app, `return !document.querySelector(arguments[0])`, [error]);
        assert.equal((await storedData(app, "n")).status, "idle");
      } finally {
        undo?.();
      }
    });
  }
});

describe("a Sora video in the app", () => {
  let openai;
  let gemini;
  let driver;
  let app;
  let record;
  const video = sampleVideo();

  before(async () => {
    // Each provider on an origin of its own, as shipped: a key must go only to its own provider.
    openai = await startFakeMediaProvider({ openaiKey: OPENAI_KEY, geminiKey: GEMINI_KEY, video, pendingPolls: 0 });
    gemini = await startFakeMediaProvider({ openaiKey: OPENAI_KEY, geminiKey: GEMINI_KEY });
    driver = await startDriver({ keyring: true });
    const origins = path.join(driver.home, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: openai.origin, gemini: gemini.origin }));
    record = path.join(driver.home, "record.jsonl");
    fs.writeFileSync(record, "");
    app = await driver.newSession([`--test-provider-origins=${origins}`, `--test-record=${record}`]);
    await saveApiKeys(app, { gemini: GEMINI_KEY, openai: OPENAI_KEY });
  });

  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
    await openai?.close();
    await gemini?.close();
  });

  it("downloads the video's own bytes to the Downloads folder, the OpenAI key sent to OpenAI alone", async () => {
    await openCanvas(app, { nodes: [videoNode("sora", 0, { model: "sora-1.0-turbo" })] });
    await generate(app, "sora", "a paper boat");
    const player = inNode("sora", '[data-testid="video-player"]');
    await waitUntil(app, `return !!document.querySelector(arguments[0])`, [player], VIDEO_WAIT_MS);
    const [address] = (await storedData(app, "sora")).images;
    assert.match(address, new RegExp(`^${openai.origin}/v1/videos/[^/]+/content$`));

    await hover(app, inNode("sora", '[data-testid="video-body"]'));
    await app.post(`/element/${await find(app, inNode("sora", 'button[aria-label="Download"]'))}/click`);
    const saved = await recordShows(record, (entry) => entry.download === "finished" && /zirvant-video-\d+\.mp4$/.test(entry.path), "the saved video");
    assert.equal(path.dirname(saved.path), path.join(driver.home, "Downloads"));
    assert.deepEqual(fs.readFileSync(saved.path), video);
    assert.equal(await app.url(), "app://localhost/canvas");

    const fetched = openai.requestsOf("sora-content").filter((request) => request.headers.authorization === `Bearer ${OPENAI_KEY}`);
    assert.equal(fetched.length, 1, "the video was fetched once, with the OpenAI key");
    assert.ok(openai.requests.every((request) => !("x-goog-api-key" in request.headers) && request.query.key === undefined));
    assert.deepEqual(gemini.requests.map((request) => request.kind), [], "nothing went to Gemini");
  });
});
