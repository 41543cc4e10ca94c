// Dragging a node on a large canvas, run by `make bench`: the built page (dist/) against the
// limit, a bare @xyflow/react canvas with the same nodes and edges (bench/page/bare-flow, built
// into build/bench-page/), side by side in one Chromium with the frame-rate cap lifted.
//  - time per frame while one node is dragged, one pointer step per frame (target <= 1.5x);
//  - time to open the canvas: from navigation until every node is drawn.
// The canvases are those of bench/page/bare-flow/flows.mjs; the WebKitGTK figures, which are the
// ones that count, come from bench/canvas_webkit.mjs.
import { fakeBridgeScript, launchBrowser, serveDist } from "../../tests/e2e/page/harness.mjs";
import { bareFlow, buildBarePage, canvases, DRAGGED, NODE_COUNT } from "./bare-flow/flows.mjs";

const ROUNDS = 3;
const WARM_FRAMES = 20;
const FRAMES = 240;

const barePages = await buildBarePage();
const server = await serveDist(barePages);
const { browser, close } = await launchBrowser(["--disable-gpu-vsync", "--disable-frame-rate-limit"]);

/** Opens a page, resolving to the milliseconds from navigation until every node is drawn. */
async function open(page, url) {
  await page.goto(url);
  const drawn = await page.waitForFunction(
    (count) => {
      const nodes = document.querySelectorAll(".react-flow__node");
      return nodes.length === count && [...nodes].every((node) => getComputedStyle(node).visibility === "visible") && performance.now();
    },
    NODE_COUNT,
    { polling: "raf" },
  );
  return drawn.jsonValue();
}

/** Drags the node by its top edge, one step a frame; resolves to the frame times. */
function dragFrames(page) {
  return page.evaluate(
    async ([warm, frames, id]) => {
      const node = () => document.querySelector(`.react-flow__node[data-id="${id}"]`);
      const box = node().getBoundingClientRect();
      const start = { x: box.left + box.width / 2, y: box.top + 2 };
      const grip = document.elementFromPoint(start.x, start.y);
      const mouse = (type, x, y, target = window) =>
        target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, button: 0, buttons: 1, clientX: x, clientY: y }));
      mouse("mousedown", start.x, start.y, grip);
      const times = [];
      let last = await new Promise(requestAnimationFrame);
      for (let i = 1; i <= warm + frames; i++) {
        mouse("mousemove", start.x + i * 2, start.y + (i % 40));
        const now = await new Promise(requestAnimationFrame);
        if (i > warm) times.push(now - last);
        last = now;
      }
      mouse("mouseup", start.x + (warm + frames) * 2, start.y);
      const moved = node().getBoundingClientRect().left - box.left;
      return { times, moved };
    },
    [WARM_FRAMES, FRAMES, DRAGGED],
  );
}

async function measure(kind, flow) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("pageerror", (error) => console.error(`${kind} page error:`, error));
  try {
    if (kind === "canvas") {
      await page.addInitScript(fakeBridgeScript({}));
      await page.addInitScript((data) => {
        if (localStorage.getItem("flow-data-bench")) return;
        const now = new Date().toISOString();
        localStorage.setItem("zirvant-workspace", JSON.stringify({ state: { canvases: [{ id: "bench", title: "Bench", createdAt: now, updatedAt: now, nodesCount: 0 }], activeCanvasId: "bench" }, version: 0 }));
        localStorage.setItem("flow-data-bench", data);
      }, JSON.stringify(flow));
    } else {
      await page.addInitScript((data) => (window.__bareFlow = JSON.parse(data)), JSON.stringify(bareFlow(flow)));
    }
    const openMs = await open(page, `${server.origin}${kind === "canvas" ? "/canvas" : "/bare/"}`);
    const { times, moved } = await dragFrames(page);
    if (moved <= 0) throw new Error(`${kind}: the node did not move`);
    return { openMs, times };
  } finally {
    await page.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
const ms = (value) => `${value.toFixed(2)} ms`;

try {
  console.log(`Dragging a node (${FRAMES} frames, one pointer step each, ${ROUNDS} rounds alternating; frame-rate cap lifted)`);
  for (const [name, flow] of Object.entries(canvases)) {
    const results = { canvas: [], bare: [] };
    for (let round = 0; round < ROUNDS; round++) {
      for (const kind of round % 2 === 0 ? ["canvas", "bare"] : ["bare", "canvas"]) results[kind].push(await measure(kind, flow));
    }
    const summary = (kind) => {
      const times = results[kind].flatMap((result) => result.times);
      return { median: median(times), mean: mean(times), p95: [...times].sort((a, b) => a - b)[Math.floor(times.length * 0.95)], open: median(results[kind].map((result) => result.openMs)) };
    };
    const ours = summary("canvas");
    const limit = summary("bare");
    console.log(`  ${name}`);
    for (const [label, r] of [["canvas", ours], ["limit (bare flow)", limit]]) {
      console.log(`    ${label.padEnd(18)} frame median ${ms(r.median)}, mean ${ms(r.mean)}, p95 ${ms(r.p95)}; open ${ms(r.open)}`);
    }
    console.log(
      `    ratio canvas/limit: frame median ${(ours.median / limit.median).toFixed(2)}x, mean ${(ours.mean / limit.mean).toFixed(2)}x (target <= 1.5x); ` +
        `open ${(ours.open / limit.open).toFixed(2)}x`,
    );
  }
} finally {
  await close();
  await server.close();
}
