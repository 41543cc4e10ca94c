// A canvas the user made comes back whole: a video from a provider (here the test build's fake on
// loopback) survives going Home and opening the canvas again, the next edit and an export and
// import; a stored canvas with one node the view cannot draw opens with the others and a lasting
// notice, and the next edit writes that node back as it was.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startFakeMediaProvider } from "../support/fakeMediaProvider.mjs";
import { ENTER, ROAD_CANVAS, canvasReady, chatNode, click, goHome, importCanvasText, newCanvasWith, nodeSelector, seedCanvas, startWorkspace, storedCanvas, type } from "./roads.mjs";
import { saveApiKeys } from "./webdriver.mjs";

const GEMINI_KEY = "AIza-road-stored";
const OPENAI_KEY = "sk-road-stored";
const VIDEO_WAIT_MS = 120000;
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../build/test-artefacts/stored-canvas");

describe("a stored canvas", () => {
  let provider;
  let w;
  before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    provider = await startFakeMediaProvider({ openaiKey: OPENAI_KEY, geminiKey: GEMINI_KEY, pendingPolls: 0, title: "Harbour" });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
  });

  it("keeps a video from the provider's loopback address through Home, reopening, an edit, and an export and import", async () => {
    w = await startWorkspace({ origins: { openai: provider.origin, gemini: provider.origin } });
    const app = await w.launch();
    await saveApiKeys(app, { gemini: GEMINI_KEY, openai: OPENAI_KEY });
    const ids = await newCanvasWith(app, [
      ["text", "Text Node"],
      ["video", "Video Node"],
    ]);
    await type(app, `${nodeSelector(ids.video)} textarea`, "boats at dawn" + ENTER);
    // The player has read the video's head before the page is left: WebKit's GStreamer player can
    // hang the page when it is torn down while its demuxer still waits on the page's thread.
    await app.waitFor(`return document.querySelector(${JSON.stringify(`${nodeSelector(ids.video)} [data-testid="video-player"]`)})?.readyState >= 1`, VIDEO_WAIT_MS);
    const { id: canvasId, flow: made } = await storedCanvas(app);
    const address = made.nodes.find((node) => node.id === ids.video).data.images[0];
    assert.ok(address.startsWith(`${provider.origin}/`), address);

    await goHome(app);
    const card = `[data-testid="canvas-card"][data-canvas-id="${canvasId}"]`;
    await app.waitFor(`return document.querySelector(${JSON.stringify(card)})?.textContent.includes("2 Nodes")`);
    await click(app, card);
    await app.waitFor(`return location.pathname === "/canvas" && !!document.querySelector(${JSON.stringify(nodeSelector(ids.video))})`);
    await canvasReady(app);
    assert.equal(await app.execute(`return !!document.querySelector('[data-slot="stored-canvas-notice"]')`), false);

    await type(app, `${nodeSelector(ids.text)} textarea`, "later");
    await app.waitFor(`const id = JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId;
      return JSON.parse(localStorage.getItem("flow-data-" + id)).nodes.some((node) => node.data.text === "later")`);
    const edited = (await storedCanvas(app)).flow;
    assert.deepEqual(edited.nodes.map((node) => node.id), made.nodes.map((node) => node.id));
    assert.deepEqual(edited.nodes.find((node) => node.id === ids.video).data.images, [address]);

    const file = path.join(w.folder, "harbour.plinthar.json");
    w.answer({ save: file });
    await click(app, "button[title='Export canvas to file']");
    await app.waitFor(`return document.body.textContent.includes("Canvas exported successfully")`);
    await importCanvasText(app, "harbour.plinthar.json", fs.readFileSync(file, "utf8"));
    await app.waitFor(`return document.body.textContent.includes("Canvas imported successfully")`);
    const imported = await storedCanvas(app);
    assert.notEqual(imported.id, canvasId);
    const exported = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.deepEqual(exported.nodes.find((node) => node.id === ids.video).data.images, [address]);
    assert.deepEqual(imported.flow, { nodes: exported.nodes, edges: exported.edges });
  });

  it("opens with every node it can draw and a lasting notice, and the next edit keeps the one it cannot", async () => {
    w = await startWorkspace();
    const app = await w.launch();
    const broken = { id: "b", type: "video", position: { x: 900, y: 0 }, data: { id: "b", title: "Video Gen", images: ["http://elsewhere.invalid/v.mp4"] } };
    const text = { id: "t", type: "text", position: { x: 0, y: 450 }, data: { id: "t", title: "Text Prompt", text: "" }, style: { width: 384, height: 248 } };
    const nodes = [chatNode("c", 0, 0, [{ role: "user", content: "q" }, { role: "assistant", content: "a" }]), broken, text];
    const edges = [{ id: "xy-edge__t-c", source: "t", target: "c", type: "pulse" }, { id: "xy-edge__c-b", source: "c", target: "b", type: "pulse" }];
    await seedCanvas(app, { nodes, edges });
    await canvasReady(app);
    assert.deepEqual(await app.execute(`return [...document.querySelectorAll(".react-flow__node")].map((node) => node.dataset.id)`), ["c", "t"]);
    const notice = '[data-slot="stored-canvas-notice"]';
    await app.waitFor(`return !!document.querySelector(${JSON.stringify(notice)})`);
    assert.match(await app.execute(`return document.querySelector(arguments[0]).textContent`, notice), /^1 node of this canvas could not be shown\./);
    // It lasts: a fresh start of the page shows it again, in either theme.
    for (const theme of ["dark", "light"]) {
      await app.execute(`localStorage.setItem("zirvanta-theme", arguments[0]); return null`, theme);
      await app.navigate("app://localhost/canvas");
      await app.waitFor(`return document.documentElement.classList.contains(${JSON.stringify(theme)}) && !!document.querySelector(${JSON.stringify(notice)})`);
      await canvasReady(app);
      fs.writeFileSync(path.join(shots, `notice-${theme}.png`), Buffer.from(await app.get("/screenshot"), "base64"));
    }

    await type(app, `${nodeSelector("t")} textarea`, "edited");
    await app.waitFor(`return JSON.parse(localStorage.getItem("flow-data-${ROAD_CANVAS}")).nodes.some((node) => node.data.text === "edited")`);
    const { flow } = await storedCanvas(app);
    assert.deepEqual(flow.nodes.find((node) => node.id === "b"), broken);
    assert.deepEqual(flow.edges.find((edge) => edge.id === "xy-edge__c-b"), edges[1]);
    assert.equal(await app.execute(`return !!document.querySelector(arguments[0])`, notice), true);

    await goHome(app);
    await app.waitFor(`return document.querySelector('[data-testid="canvas-card"]')?.textContent.includes("3 Nodes")`);
  });
});
