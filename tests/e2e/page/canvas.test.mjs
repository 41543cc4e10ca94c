// The canvas in a real browser: the built page (dist/) with a fake desktop bridge.
// Run: npx vite build && node --test tests/e2e/page/canvas.test.mjs
import { afterEach, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { fakeBridgeScript, servedBrowser } from "./harness.mjs";

const CANVAS = "c1";
const KEY = `flow-data-${CANVAS}`;

const shared = servedBrowser();
let page;

const workspace = (title = "Plan") =>
  JSON.stringify({
    state: { canvases: [{ id: CANVAS, title, createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2024-01-01T00:00:00.000Z", nodesCount: 0 }], activeCanvasId: CANVAS },
    version: 0,
  });

async function openCanvas(flow) {
  await page.goto(`${shared.server.origin}/`);
  await page.evaluate(
    ([ws, key, data]) => {
      localStorage.clear();
      localStorage.setItem("zirvant-workspace", ws);
      if (data) localStorage.setItem(key, data);
    },
    [workspace(), KEY, flow ? JSON.stringify(flow) : null],
  );
  await page.goto(`${shared.server.origin}/canvas`);
  await page.locator(".react-flow__pane").waitFor();
}

const stored = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), KEY);

// Drags with the mouse itself: a connection line in flight can cover the target, which
// Playwright's dragTo would wait on.
async function drag(from, to) {
  const start = await from.boundingBox();
  const end = "x" in to ? to : await to.boundingBox().then((box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 }));
  await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
  await page.mouse.down();
  await page.mouse.move(end.x, end.y, { steps: 8 });
  await page.mouse.up();
}

/**
 * Waits until the view has not moved for a while, so that the mouse lands where a bounding box
 * says (Fit View animates). Resolves to the zoom.
 */
async function viewAtRest() {
  // Polled every frame; a predicate must answer at once (a promise would count as true).
  const zoom = await page.waitForFunction(() => {
    const transform = document.querySelector(".react-flow__viewport")?.style.transform ?? "";
    const now = performance.now();
    const last = window.__viewAtRest;
    if (!last || last.transform !== transform) {
      window.__viewAtRest = { transform, since: now };
      return false;
    }
    // Longer than a few frames, so that an animation about to start shows as a change.
    return now - last.since >= 300 && Number(/scale\(([\d.]+)\)/.exec(transform)?.[1]);
  });
  await page.evaluate(() => delete window.__viewAtRest);
  return zoom.jsonValue();
}

async function fitViewAtRest() {
  await page.getByRole("button", { name: "Fit View" }).click();
  return viewAtRest();
}

async function addFromMenu(label, at = { x: 30, y: 450 }) {
  await page.mouse.click(at.x, at.y, { button: "right" });
  await page.getByRole("button", { name: label, exact: true }).click();
}

const textNode = (id, x, y, extra = {}) => ({ id, type: "text", position: { x, y }, data: { id, title: "Text Prompt", text: "" }, style: { width: 384, height: 248 }, ...extra });

beforeEach(async () => {
  page = await shared.browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(
    fakeBridgeScript({
      "plugin:dialog|save": () => "/home/u/out.plinthar.json",
      "plugin:fs|write_text_file": (args, options) => {
        window.__written = { path: decodeURIComponent(options.headers.path), text: new TextDecoder().decode(args) };
        return null;
      },
    }),
  );
});
afterEach(async () => {
  await page?.close();
});

describe("canvas", () => {
  test("a text node from the pane menu stores what is typed; Backspace in the field keeps the node", async () => {
    await openCanvas();
    await addFromMenu("Text Node");
    const area = page.getByPlaceholder("Enter text content here...");
    await area.fill("hello world");
    await area.press("Backspace");
    const flow = await stored();
    assert.equal(flow.nodes.length, 1);
    assert.equal(flow.nodes[0].data.text, "hello worl");
    await page.waitForFunction(() => document.body.textContent.includes("Input Tokens") || true);
    await page.locator(".react-flow__node").getByText("Text Prompt").click();
    await page.keyboard.press("Backspace");
    assert.equal((await stored()).nodes.length, 0);
  });

  test("a canvas opens with the view fitted to all its nodes, saved at most once (the sizes the flow measured)", async () => {
    await page.addInitScript((key) => {
      window.__canvasWrites = 0;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name, value) {
        if (name === key) window.__canvasWrites++;
        return setItem.call(this, name, value);
      };
    }, KEY);
    const file = { ...textNode("f", 1200, 700), type: "file", data: { id: "f", title: "File", label: "" }, style: { width: 320, height: 220 } };
    await openCanvas({ nodes: [textNode("a", 0, 0), file, textNode("b", 1500, 0)], edges: [] });
    await page.locator('[data-id="f"]').waitFor({ state: "visible" });
    await viewAtRest();
    assert.ok((await page.evaluate(() => window.__canvasWrites)) <= 1);
    const pane = await page.locator(".react-flow__pane").boundingBox();
    for (const id of ["a", "f", "b"]) {
      const box = await page.locator(`[data-id="${id}"]`).boundingBox();
      const inside = box.x >= pane.x && box.y >= pane.y && box.x + box.width <= pane.x + pane.width && box.y + box.height <= pane.y + pane.height;
      assert.ok(inside, `${id} at ${JSON.stringify(box)} outside ${JSON.stringify(pane)}`);
    }
  });

  test("a dragged node's stored position follows the pointer, during the drag and after it", async () => {
    await openCanvas({ nodes: [textNode("a", 0, 0), textNode("b", 600, 300)], edges: [] });
    await page.locator('[data-id="b"]').waitFor({ state: "visible" });
    const zoom = await fitViewAtRest();
    const grip = await page.locator('[data-id="a"]').getByText("Text Prompt").boundingBox();
    const positionOf = async (id) => (await stored())?.nodes.find((node) => node.id === id).position;
    const near = (position, expected) => Math.abs(position.x - expected.x) <= 1 && Math.abs(position.y - expected.y) <= 1;
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    // The drag begins once the pointer has moved past the threshold; distances count from there.
    const start = { x: grip.x + grip.width / 2 + 2, y: grip.y + grip.height / 2 + 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.move(start.x + 60, start.y + 30, { steps: 6 });
    // Drag steps are saved with a short delay, while the button is still held.
    const halfway = { x: 60 / zoom, y: 30 / zoom };
    await page.waitForFunction(
      ([key, expected]) => {
        const position = JSON.parse(localStorage.getItem(key) ?? "null")?.nodes[0].position;
        return position && Math.abs(position.x - expected.x) <= 1 && Math.abs(position.y - expected.y) <= 1;
      },
      [KEY, halfway],
    );
    await page.mouse.move(start.x + 150, start.y + 120, { steps: 6 });
    await page.mouse.up();
    const end = await positionOf("a");
    assert.ok(near(end, { x: 150 / zoom, y: 120 / zoom }), `stored ${JSON.stringify(end)} at zoom ${zoom}`);
    assert.deepEqual(await positionOf("b"), { x: 600, y: 300 });
  });

  test("a node is resized by its corner under the pointer, outwards as far as it goes and never below its minimum", async () => {
    const text = textNode("n", 0, 0, { style: { width: 500, height: 400 } });
    const file = { ...textNode("n", 0, 0), type: "file", data: { id: "n", title: "File", label: "" }, style: { width: 400, height: 300 } };
    const cases = [
      { node: text, by: { x: -600, y: -600 }, size: () => ({ width: 384, height: 248 }) },
      { node: file, by: { x: -600, y: -600 }, size: () => ({ width: 280, height: 180 }) },
      // Outwards the pointer runs ahead of the corner, off the node, for the whole drag.
      { node: text, by: { x: 160, y: 96 }, size: (zoom) => ({ width: 500 + 160 / zoom, height: 400 + 96 / zoom }) },
    ];
    for (const { node, by, size } of cases) {
      await openCanvas({ nodes: [node], edges: [] });
      await page.locator('[data-id="n"]').waitFor({ state: "visible" });
      const zoom = await fitViewAtRest();
      await page.locator('[data-id="n"]').hover();
      const corner = page.locator('[data-id="n"] .react-flow__resize-control.handle.bottom.right');
      const box = await corner.boundingBox();
      await drag(corner, { x: box.x + box.width / 2 + by.x, y: box.y + box.height / 2 + by.y });
      const [saved] = (await stored()).nodes;
      const got = { width: saved.width ?? saved.style.width, height: saved.height ?? saved.style.height };
      const want = size(zoom);
      assert.ok(Math.abs(got.width - want.width) <= 2 && Math.abs(got.height - want.height) <= 2, `${node.type}: ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
    }
  });

  test("resize edges are there while a mouse is over the node, and always where a touch screen is present", async () => {
    const edges = () => page.locator('[data-id="n"] .react-flow__resize-control').count();
    await openCanvas({ nodes: [textNode("n", 0, 0)], edges: [] });
    await page.locator('[data-id="n"]').waitFor({ state: "visible" });
    await page.mouse.move(5, 5);
    assert.equal(await edges(), 0);
    await page.locator('[data-id="n"]').hover();
    assert.equal(await edges(), 8);
    await page.mouse.move(5, 5);
    assert.equal(await edges(), 0);

    const touch = await shared.browser.newContext({ hasTouch: true, viewport: { width: 1400, height: 900 } });
    try {
      await page.close();
      page = await touch.newPage();
      await page.addInitScript(fakeBridgeScript({}));
      await openCanvas({ nodes: [textNode("n", 0, 0)], edges: [] });
      await page.locator('[data-id="n"]').waitFor({ state: "visible" });
      assert.equal(await edges(), 8);
    } finally {
      await page.close();
      await touch.close();
    }
  });

  test("connecting twice makes one edge; a connection dropped on the pane makes a chat node above it", async () => {
    await openCanvas({ nodes: [textNode("a", 0, 0), { ...textNode("b", 600, 0), type: "file", data: { id: "b", title: "File", label: "" }, style: { width: 320, height: 220 } }], edges: [] });
    const source = page.locator('[data-id="a"] .react-flow__handle-right');
    const target = page.locator('[data-id="b"] .react-flow__handle-left');
    await target.waitFor({ state: "visible" });
    await fitViewAtRest();
    for (let i = 0; i < 2; i++) {
      await drag(source, target);
      await page.waitForFunction((key) => JSON.parse(localStorage.getItem(key) ?? "{}").edges?.length > 0, KEY);
    }
    assert.equal((await stored()).edges.length, 1);
    const pane = await page.locator(".react-flow__pane").boundingBox();
    await drag(source, { x: pane.x + 700, y: pane.y + 700 });
    await page.waitForFunction((key) => JSON.parse(localStorage.getItem(key) ?? "{}").nodes?.some((n) => n.type === "chat"), KEY);
    const flow = await stored();
    const chat = flow.nodes.find((node) => node.type === "chat");
    assert.ok(chat);
    assert.deepEqual(flow.edges.at(-1), { source: "a", target: chat.id, type: "pulse", id: `xy-edge__a-${chat.id}` });
  });

  test("tidy, minimize and maximize are read back from storage; the zoom readout follows", async () => {
    await openCanvas({ nodes: [textNode("a", 5, 5, { style: { width: 500, height: 300 } }), textNode("b", 80, 900)], edges: [] });
    await addFromMenu("Tidy Up");
    assert.deepEqual((await stored()).nodes.map((n) => n.position), [{ x: 0, y: 0 }, { x: 450, y: 0 }]);
    await addFromMenu("Minimize All Nodes");
    assert.deepEqual((await stored()).nodes[0].style, { width: 320, height: 160 });
    await addFromMenu("Maximize All Nodes");
    const [first] = (await stored()).nodes;
    assert.equal(first.style.width, 500);
    assert.equal(first.data._savedState, null);
    await fitViewAtRest();
    const readout = page.getByTestId("zoom-readout");
    const before = Number((await readout.textContent()).replace("%", ""));
    await page.getByRole("button", { name: "Zoom Out" }).click();
    const lower = Number((await readout.textContent()).replace("%", ""));
    assert.ok(Math.abs(lower - before / 1.2) <= 1, `${before}% then ${lower}%`);
    await page.getByRole("button", { name: "Zoom In" }).click();
    assert.equal(await readout.textContent(), `${before}%`);
  });

  test("the colour menu, Duplicate and the Delete dialog", async () => {
    await openCanvas({ nodes: [textNode("a", 0, 0), textNode("b", 600, 0)], edges: [{ id: "e", source: "a", target: "b", type: "pulse" }] });
    const menu = page.locator('[data-id="a"]').getByRole("button", { name: "Node Options" });
    await menu.click();
    await page.getByRole("menuitem", { name: "Change Color" }).hover();
    await page.getByRole("button", { name: "Red" }).click();
    assert.equal((await stored()).nodes[0].data.color, "#ef4444");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await menu.click();
    await page.getByRole("menuitem", { name: "Duplicate Node" }).click();
    let flow = await stored();
    assert.equal(flow.nodes.length, 3);
    assert.equal(flow.nodes[2].data.title, "Text Prompt (Copy)");
    assert.match(flow.nodes[2].id, /^node-\d+$/);
    await menu.click();
    await page.getByRole("menuitem", { name: "Delete Node" }).click();
    await page.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await stored()).nodes.length, 3);
    await menu.click();
    await page.getByRole("menuitem", { name: "Delete Node" }).click();
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    flow = await stored();
    assert.deepEqual(flow.nodes.map((n) => n.id).sort(), ["b", flow.nodes.find((n) => n.id !== "b").id].sort());
    assert.equal(flow.edges.length, 0);
  });

  test("rename commits trimmed text and cancels on Escape; export and import round trip", async () => {
    await openCanvas({ nodes: [textNode("a", 0, 0)], edges: [] });
    await page.getByTitle("Click to rename").click();
    await page.getByLabel("Canvas title").fill("  New name  ");
    await page.getByLabel("Canvas title").press("Enter");
    await page.getByTitle("Click to rename").click();
    await page.getByLabel("Canvas title").fill("dropped");
    await page.getByLabel("Canvas title").press("Escape");
    assert.equal(await page.getByTitle("Click to rename").textContent(), "New name");
    await page.getByTitle("Export canvas to file").click();
    const written = await page.waitForFunction(() => window.__written).then((h) => h.jsonValue());
    assert.equal(written.path, "/home/u/out.plinthar.json");
    await page.getByTestId("import-input").setInputFiles({ name: "c.json", mimeType: "application/json", buffer: Buffer.from(written.text) });
    await page.getByTitle("Click to rename").filter({ hasText: "New name (Imported)" }).waitFor();
    const active = await page.evaluate(() => JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId);
    const imported = await page.evaluate((id) => JSON.parse(localStorage.getItem(`flow-data-${id}`)), active);
    assert.equal(imported.nodes[0].id, "a");
  });

  test("a file is attached by picking and by dropping; a file dropped on the pane does not navigate", async () => {
    await openCanvas({ nodes: [{ ...textNode("f", 0, 0), type: "file", data: { id: "f", title: "File", label: "" }, style: { width: 320, height: 220 } }], edges: [] });
    await page.getByTestId("file-input").setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hi") });
    await page.getByText("text/plain · 2 B").waitFor();
    assert.equal((await stored()).nodes[0].data.file.dataUri, "data:text/plain;base64,aGk=");
    await page.getByTitle("Remove file").click();
    const drop = async (selector) => {
      const transfer = await page.evaluateHandle(() => {
        const dt = new DataTransfer();
        dt.items.add(new File(["abc"], "dropped.md", { type: "" }));
        return dt;
      });
      await page.dispatchEvent(selector, "dragover", { dataTransfer: transfer });
      await page.dispatchEvent(selector, "drop", { dataTransfer: transfer });
    };
    await drop('[data-testid="file-drop-zone"]');
    await page.getByText("application/octet-stream · 3 B").waitFor();
    await drop(".react-flow__pane");
    await page.waitForTimeout(200);
    assert.match(page.url(), /\/canvas$/);
  });
});
