// Canvases larger than the app opens within a few seconds: a file of that size is refused on
// import with a clear text and adds nothing; one already stored opens whole, with a notice.
import { afterEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { importCanvasText, ROAD_CANVAS, seedCanvas, startWorkspace, textOf } from "./roads.mjs";

const textNodes = (count) =>
  Array.from({ length: count }, (_, i) => ({ id: `n${i}`, type: "text", position: { x: (i % 25) * 420, y: Math.floor(i / 25) * 300 }, data: { text: `node ${i}` } }));

describe("a canvas larger than the app opens quickly", () => {
  let w;
  afterEach(async () => {
    await w?.close();
    w = null;
  });

  it("is refused on import with the counts and the limits, and nothing is added", async () => {
    w = await startWorkspace();
    const app = await w.launch();
    await seedCanvas(app, { nodes: textNodes(1) });
    await importCanvasText(app, "big.json", JSON.stringify({ title: "Big", nodes: textNodes(501), edges: [] }));
    await app.waitFor(`${textOf("body")}.includes("The canvas holds 501 nodes and 0 edges; the app opens canvases of at most 500 nodes and 1500 edges.")`);
    assert.match(await app.execute(textOf("body")), /Import failed/);
    // Only the canvas that was open is stored.
    const stored = await app.execute(`return Object.keys(localStorage).filter((key) => key.startsWith("flow-data-"))`);
    assert.deepEqual(stored, [`flow-data-${ROAD_CANVAS}`]);
    assert.equal(await app.execute(`return JSON.parse(localStorage.getItem("zirvant-workspace")).state.canvases.length`), 1);
  });

  it("opens whole when already stored, with a notice that it may be slow", async () => {
    w = await startWorkspace();
    const app = await w.launch();
    const nodes = textNodes(600);
    await seedCanvas(app, { nodes });
    await app.waitFor(`return document.querySelectorAll(".react-flow__node").length === 600`, 60000);
    // One look at the notice: under load a second read may come after it has gone.
    await app.waitFor(`const text = document.body.textContent; return text.includes("Large canvas") && text.includes("600 nodes and 0 edges")`);
    const kept = await app.execute(`return JSON.parse(localStorage.getItem(arguments[0])).nodes.map((node) => node.data.text)`, `flow-data-${ROAD_CANVAS}`);
    assert.deepEqual(kept, nodes.map((node) => node.data.text));
  });
});
