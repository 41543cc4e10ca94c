// What a canvas node costs at rest, in the app's own WebKitGTK view: canvases of 500 to 10,000
// empty text nodes (as a foreign file holds them: no size, no data), with no edges and with one
// drawn edge a node (EDGES_PER_NODE sets how many), opened from local storage in a fresh app each. For each it prints the time
// until every node is drawn and the memory of all processes (PSS) once open, and the growth per
// node over an empty canvas; the bare flow page with the same nodes beside it.
// CANVAS_COUNTS="500,1000" picks the sizes; CANVAS_KINDS="canvas" leaves out the bare page.
// A web process that grows past MEMORY_CAP_MIB or does not draw within OPEN_CAP_MS is ended
// and the size reported as not opened (the machine is shared: WebKit would grow to 16 GB).
import { pathToFileURL } from "node:url";
import { startDriver } from "../tests/e2e/app/webdriver.mjs";
import { bareFlow, buildBarePage } from "./page/bare-flow/flows.mjs";
import { open } from "./canvas_webkit.mjs";
import { pssKiB, webProcesses } from "./processes.mjs";

const COUNTS = (process.env.CANVAS_COUNTS ?? "500,1000,2000,5000,10000").split(",").map(Number);
const KINDS = (process.env.CANVAS_KINDS ?? "canvas,bare").split(",");
const MEMORY_CAP_MIB = Number(process.env.MEMORY_CAP_MIB ?? 6144);
const OPEN_CAP_MS = Number(process.env.OPEN_CAP_MS ?? 120000);
const EDGES_PER_NODE = Number(process.env.EDGES_PER_NODE ?? 1);
const SETTLE_MS = 3000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** `count` empty text nodes on a grid; with `edges`, every other node is a file node and each node has one edge into a file node. */
function emptyCanvas(count, edges) {
  const nodes = Array.from({ length: count }, (_, i) => ({
    id: `n${i}`,
    type: edges && i % 2 === 1 ? "file" : "text",
    position: { x: (i % 50) * 450, y: Math.floor(i / 50) * 300 },
    data: {},
  }));
  const fileAfter = (i, k) => `n${(i + (i % 2 === 0 ? 1 : 2) + 2 * k) % count}`;
  const drawn = edges ? nodes.flatMap((node, i) => Array.from({ length: EDGES_PER_NODE }, (_, k) => ({ id: `e${i}-${k}`, source: node.id, target: fileAfter(i, k) }))) : [];
  return { nodes, edges: drawn };
}

/** The same canvas on the bare page, with the sizes and (empty) texts the app gives these nodes when it draws them. */
function bareOf({ nodes, edges }) {
  const sized = (node) => (node.type === "file" ? { title: "File", label: "", style: { width: 320, height: 220 } } : { title: "Text Prompt", text: "", style: { width: 384, height: 248 } });
  return bareFlow({
    nodes: nodes.map((node) => {
      const { style, ...data } = sized(node);
      return { ...node, data, style };
    }),
    edges,
  });
}

/** Opens `flow` in a fresh app, ending it if it grows past the cap: the time to draw and the memory once open, or why not. */
async function openWatched(driver, kind, flow) {
  let watched = null;
  let session = null;
  let ended = null;
  const started = Date.now();
  const watch = setInterval(() => {
    if (watched === null) return;
    const mib = pssKiB(watched) / 1024;
    if (mib > MEMORY_CAP_MIB || Date.now() - started > OPEN_CAP_MS) {
      ended = mib > MEMORY_CAP_MIB ? `past ${MEMORY_CAP_MIB} MiB` : `not drawn in ${OPEN_CAP_MS / 1000} s (${mib.toFixed(0)} MiB)`;
      // The app itself: it would load the page again in a new web process.
      for (const pid of [watched, ...webProcesses(watched)]) process.kill(pid, "SIGKILL");
      watched = null;
    }
  }, 200);
  const opening = open(
    driver,
    kind,
    flow,
    (app, pid) => {
      session = app;
      watched = pid;
    },
    bareOf(flow),
  );
  try {
    const { app, pid, openMs } = await opening;
    try {
      await sleep(SETTLE_MS);
      return { openMs, memoryMiB: pssKiB(pid) / 1024 };
    } finally {
      await app.close();
    }
  } catch (error) {
    await session?.close();
    return { failed: ended ?? String(error).slice(0, 120) };
  } finally {
    clearInterval(watch);
  }
}

async function main() {
  await buildBarePage();
  const driver = await startDriver();
  try {
    console.log("Canvas nodes at rest in the app's WebKitGTK view (a fresh app each; memory is PSS of all processes)");
    for (const kind of KINDS) {
      const empty = await openWatched(driver, kind, { nodes: [], edges: [] });
      const base = empty.memoryMiB;
      console.log(`  ${kind}: empty canvas ${base.toFixed(0)} MiB`);
      for (const edges of [false, true]) {
        for (const count of COUNTS) {
          const result = await openWatched(driver, kind, emptyCanvas(count, edges));
          const label = `${count} nodes${edges ? `, ${count * EDGES_PER_NODE} edges` : ""}`.padEnd(24);
          if (result.failed) console.log(`    ${label} not opened: ${result.failed}`);
          else {
            const perNode = ((result.memoryMiB - base) * 1024) / count;
            console.log(`    ${label} open ${result.openMs.toFixed(0).padStart(6)} ms, memory ${result.memoryMiB.toFixed(0).padStart(5)} MiB, ${perNode.toFixed(0)} KiB a node`);
          }
        }
      }
    }
  } finally {
    await driver.close();
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
