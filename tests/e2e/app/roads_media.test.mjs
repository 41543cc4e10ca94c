// A media node from a new user's first start: an image node fed by a text node makes a picture
// and downloads it, a video node fed by that image node runs a Veo job that is not done for a few
// polls and plays the result through the proxy; and a picture that arrives when local storage is
// full, which the lasting warning names while the canvas saved before survives a restart.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { samplePng, sampleVideo, startFakeMediaProvider } from "../support/fakeMediaProvider.mjs";
import { ELEMENT, ENTER, ROAD_CANVAS, connect, find, newCanvasWith, nodeSelector, showCanvas, startWorkspace, storedCanvas, type } from "./roads.mjs";
import { saveApiKeys } from "./webdriver.mjs";

const GEMINI_KEY = "AIza-road-media";
const OPENAI_KEY = "sk-road-media";
// A video job is polled every five seconds: a few polls take tens of seconds.
const VIDEO_WAIT_MS = 120000;

/** `png` with a text chunk of `size` random letters: a valid picture that takes room to store. */
function bulkyPng(png, size) {
  const letters = Buffer.from(Array.from({ length: size }, () => 97 + Math.floor(Math.random() * 26)));
  const data = Buffer.concat([Buffer.from("Comment\0", "latin1"), letters]);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write("tEXt", 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
  const end = png.length - 12; // the IEND chunk
  return Buffer.concat([png.subarray(0, end), head, data, crc, png.subarray(end)]);
}

const saveKeys = (app) => saveApiKeys(app, { gemini: GEMINI_KEY, openai: OPENAI_KEY });

async function hover(app, css) {
  const target = await find(app, css);
  await app.post("/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: { [ELEMENT]: target }, x: 0, y: 0 }] }],
  });
}

describe("a media node", () => {
  let provider;
  let w;
  const video = sampleVideo();
  before(async () => {
    provider = await startFakeMediaProvider({ openaiKey: OPENAI_KEY, geminiKey: GEMINI_KEY, image: samplePng([30, 140, 220]), video, pendingPolls: 3, title: "Harbour Study" });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
  });

  it("makes a picture from its upstream text and downloads it, and a Veo video from the picture that plays through the proxy", async () => {
    w = await startWorkspace({ origins: { openai: provider.origin, gemini: provider.origin } });
    const app = await w.launch();
    await saveKeys(app);
    const ids = await newCanvasWith(app, [
      ["text", "Text Node"],
      ["image", "Image Node"],
      ["video", "Video Node"],
    ]);
    await type(app, `${nodeSelector(ids.text)} textarea`, "a harbour at dawn");
    await connect(app, ids.text, ids.image);
    await connect(app, ids.image, ids.video);

    await type(app, `${nodeSelector(ids.image)} textarea`, "in ink" + ENTER);
    const picture = `data:image/png;base64,${samplePng([30, 140, 220]).toString("base64")}`;
    await app.waitFor(`return document.querySelector(${JSON.stringify(nodeSelector(ids.image) + ' img[alt="Generated AI"]')})?.src === ${JSON.stringify(picture)}`, 60000);
    const [asked] = provider.requestsOf("gemini-image").filter((request) => request.path.includes("gemini-2.5-flash-image"));
    assert.equal(asked.body.contents[0].parts[0].text, "PREVIOUS CONTEXT:\n[USER]: a harbour at dawn\n\nIMAGE PROMPT:\nin ink");
    await hover(app, `${nodeSelector(ids.image)} [data-testid="image-body"]`);
    await app.post(`/element/${await find(app, `${nodeSelector(ids.image)} button[aria-label="Download"]`)}/click`);
    for (let i = 0; !w.entries().some((entry) => entry.download === "finished"); i++) {
      if (i > 400) throw new Error(`no finished download: ${JSON.stringify(w.entries())}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const downloaded = w.entries().find((entry) => entry.download === "finished");
    assert.equal(path.dirname(downloaded.path), path.join(w.folder, "Downloads"));
    assert.deepEqual(fs.readFileSync(downloaded.path), samplePng([30, 140, 220]));

    await type(app, `${nodeSelector(ids.video)} textarea`, "the boats leave" + ENTER);
    const player = `${nodeSelector(ids.video)} [data-testid="video-player"]`;
    await app.waitFor(`return !!document.querySelector(${JSON.stringify(player)})?.src.startsWith("blob:app://localhost/")`, VIDEO_WAIT_MS);
    assert.deepEqual(provider.requestsOf("veo-poll").length, 4);
    const [started] = provider.requestsOf("veo");
    assert.equal(started.body.instances[0].image.bytesBase64Encoded, samplePng([30, 140, 220]).toString("base64"));
    assert.equal(provider.requestsOf("video-file")[0].headers["x-goog-api-key"], GEMINI_KEY);
    await app.waitFor(`const video = document.querySelector(${JSON.stringify(player)}); return video.readyState >= 2 && !video.paused`, 30000);
    const first = await app.execute(`return document.querySelector(arguments[0]).currentTime`, player);
    await app.waitFor(`return document.querySelector(${JSON.stringify(player)}).currentTime > ${first}`, 30000);
    assert.deepEqual(await app.execute(`const v = document.querySelector(arguments[0]); return [v.videoWidth, v.videoHeight, v.error]`, player), [160, 96, null]);
  });

  it("names the canvas in the lasting warning when a picture arrives with storage full, and keeps the canvas saved before", async () => {
    const bulky = bulkyPng(samplePng([220, 60, 30]), 200 * 1024);
    const pictureProvider = await startFakeMediaProvider({ openaiKey: OPENAI_KEY, geminiKey: GEMINI_KEY, image: bulky, title: "Full Study" });
    try {
      w = await startWorkspace({ origins: { openai: pictureProvider.origin, gemini: pictureProvider.origin } });
      let app = await w.launch();
      await saveKeys(app);
      const now = new Date().toISOString();
      const text = { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "Text Prompt", text: "kept text" }, style: { width: 384, height: 248 } };
      const image = { id: "i", type: "image", position: { x: 500, y: 0 }, data: { id: "i", title: "Image Gen", prompt: "", images: [], model: "gemini-2.5-flash-image", status: "idle" }, style: { width: 384, height: 397 } };
      await app.execute(
        `localStorage.setItem("zirvant-workspace", arguments[0]);
         localStorage.setItem("flow-data-${ROAD_CANVAS}", arguments[1]);
         return null`,
        JSON.stringify({ state: { canvases: [{ id: ROAD_CANVAS, title: "Faults", createdAt: now, updatedAt: now, nodesCount: 2 }], activeCanvasId: ROAD_CANVAS }, version: 0 }),
        JSON.stringify({ nodes: [text, image], edges: [{ id: "e", source: "t", target: "i" }] }),
      );
      await showCanvas(app);
      // Room for the node's own changes while it works, not for a 270 KiB picture.
      await app.execute(
        `let used = 0;
         for (const key of Object.keys(localStorage)) used += key.length + localStorage.getItem(key).length;
         localStorage.setItem("filler", "f".repeat(5 * 1024 * 1024 - used - "filler".length - arguments[0]));
         return null`,
        40 * 1024,
      );
      await type(app, `${nodeSelector("i")} textarea`, "a full harbour" + ENTER);
      await app.waitFor(`return !!document.querySelector('[data-slot="storage-warning"]')`, 60000);
      assert.match(await app.execute(`return document.querySelector('[data-slot="storage-warning"]').textContent`), /Storage is full: changes to “Faults” are not saved\./);
      // The picture is shown, held in memory.
      await app.waitFor(`return (document.querySelector(${JSON.stringify(nodeSelector("i") + ' img[alt="Generated AI"]')})?.src ?? "").length > 200000`, 30000);
      const saved = JSON.parse(await app.execute(`return localStorage.getItem("flow-data-${ROAD_CANVAS}")`));
      assert.deepEqual(saved.nodes.find((node) => node.id === "i").data.images, []);
      assert.equal(saved.nodes.find((node) => node.id === "t").data.text, "kept text");

      app = await w.launch();
      await showCanvas(app);
      const { flow } = await storedCanvas(app);
      assert.deepEqual(flow, saved);
      assert.equal(await app.execute(`return document.querySelector(arguments[0]).value`, `${nodeSelector("t")} textarea`), "kept text");
    } finally {
      await pictureProvider.close();
    }
  });
});
