// Dragging a node on a large canvas, run by `make bench`: the built page (dist/) against the
// limit, a bare @xyflow/react canvas with the same nodes and edges (bench/page/bare-flow, built
// into build/bench-page/), side by side in one Chromium with the frame-rate cap lifted.
//  - time per frame while one node is dragged, one pointer step per frame (target <= 1.5x);
//  - time to open the canvas: from navigation until every node is drawn.
// A text node has no input handle, so edges between text nodes are not drawn; a second canvas
// of text and file nodes has all 300 edges drawn.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { fakeBridgeScript, launchBrowser, serveDist } from "../../tests/e2e/page/harness.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const bareRoot = path.join(repoRoot, "bench", "page", "bare-flow");
const bareOut = path.join(repoRoot, "build", "bench-page");
const NODE_COUNT = 300;
const ROUNDS = 3;
const WARM_FRAMES = 20;
const FRAMES = 240;

await build({
  configFile: false,
  root: bareRoot,
  base: "/bare/",
  logLevel: "warn",
  plugins: [react()],
  build: { outDir: bareOut, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
});
const barePages = {};
for (const file of fs.readdirSync(bareOut, { recursive: true })) {
  const full = path.join(bareOut, file);
  if (fs.statSync(full).isFile()) barePages[`/bare/${file.split(path.sep).join("/")}`] = fs.readFileSync(full);
}
barePages["/bare/"] = barePages["/bare/index.html"];

const TEXT_SIZE = { width: 384, height: 248 };
const FILE_SIZE = { width: 320, height: 220 };
const at = (i) => ({ x: (i % 20) * 450, y: Math.floor(i / 20) * 300 });
const textNode = (id, i) => ({ id, type: "text", position: at(i), data: { id, title: "Text Prompt", text: `Prompt ${i}` }, style: { ...TEXT_SIZE } });
const fileNode = (id, i) => ({ id, type: "file", position: at(i), data: { id, title: "File", label: "" }, style: { ...FILE_SIZE } });
const edge = (source, target) => ({ id: `e-${source}-${target}`, source, target, type: "pulse" });

const canvases = {
  "300 text nodes, 300 edges (not drawn)": {
    nodes: Array.from({ length: NODE_COUNT }, (_, i) => textNode(`n${i}`, i)),
    edges: Array.from({ length: NODE_COUNT }, (_, i) => edge(`n${i}`, `n${(i * 7 + 1) % NODE_COUNT}`)),
  },
  "150 text + 150 file nodes, 300 edges drawn": {
    nodes: Array.from({ length: NODE_COUNT }, (_, i) => (i < NODE_COUNT / 2 ? textNode(`n${i}`, i) : fileNode(`n${i}`, i))),
    edges: Array.from({ length: NODE_COUNT / 2 }, (_, i) => [
      edge(`n${i}`, `n${NODE_COUNT / 2 + i}`),
      edge(`n${NODE_COUNT / 2 + i}`, `n${NODE_COUNT / 2 + ((i + 1) % (NODE_COUNT / 2))}`),
    ]).flat(),
  },
};

/** The same canvas for the bare flow: plain nodes of the same size with the same handles. */
function bareFlow({ nodes, edges }) {
  return {
    nodes: nodes.map((node) => ({ id: node.id, type: "bare", position: node.position, data: { title: node.data.title, target: node.type === "file" }, style: node.style })),
    edges: edges.map(({ id, source, target }) => ({ id, source, target })),
  };
}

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

/** Drags node n0 by its top edge, one step a frame; resolves to the frame times. */
function dragFrames(page) {
  return page.evaluate(
    async ([warm, frames]) => {
      const box = document.querySelector('.react-flow__node[data-id="n0"]').getBoundingClientRect();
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
      const moved = document.querySelector('.react-flow__node[data-id="n0"]').getBoundingClientRect().left - box.left;
      return { times, moved };
    },
    [WARM_FRAMES, FRAMES],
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
