// The canvas in the app's own WebKitGTK view, run by `make bench`: the test build serves the
// bare flow page (bench/page/bare-flow, the library with trivial node bodies and the same nodes
// and edges) under /bare/, and each round opens the canvas and the bare page in a fresh app,
// alternating which goes first; the apps keep one GPU shader cache, as a user's machine does.
// Driven through WebKitWebDriver.
//  Mixed canvas (150 text + 150 file nodes, 300 edges drawn):
//   - frame while dragging a node, one pointer step a frame (median; target <= 1.5x);
//   - memory of all processes (PSS) once open (target <= 1.3x);
//   - frame at rest, and the web process's CPU time per second while nothing moves (target:
//     nothing painted, or the bare page's frame): measured once the edges' pulse has rested,
//     after the canvas's time without input, and its last steps are painted (the seconds
//     before are shown apart); the frame while the pulse still runs is shown beside it;
//   - key press (real key input) to the next frame, in a text node (median; target <= 1.3x).
//  300 text nodes (edges not drawn):
//   - main-thread time of the web process per drag frame (target <= 1.5x);
//   - opening: from navigation until every node is drawn (target <= 2x);
//   - memory of all processes (PSS) once open (target <= 1.3x).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { appBinary, endedByWebProcessCrash, removeFolder, startDriver } from "../tests/e2e/app/webdriver.mjs";
import { bareFlow, bareOut, buildBarePage, canvases, DRAGGED, MIXED_CANVAS, TEXT_CANVAS } from "./page/bare-flow/flows.mjs";
import { pssKiB, webProcessCpu, webProcesses } from "./processes.mjs";

const ROUNDS = Number(process.env.CANVAS_ROUNDS ?? 3);
// CANVAS_ONLY=mixed or CANVAS_ONLY=text measures that canvas alone; `make bench` measures both.
const ONLY = process.env.CANVAS_ONLY ?? "";
const WARM_FRAMES = 10;
const FRAMES = 120;
const FRAME_BUDGET_MS = 20000; // a drag of very slow frames ends after this many milliseconds
const SETTLE_MS = 3000;
const PULSE_FRAMES_MS = 4000; // well inside the canvas's time without input before its pulse rests again
const KEYS = 20;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/**
 * Mesa compiles the shaders WebKit's painter asks for once and keeps them in the user's shader
 * cache, so a user pays for them on the first launch alone. A driver gives each app fresh XDG
 * folders, which made every round that first launch (shaders took most of the time to open a
 * canvas under llvmpipe): the rounds share one cache, filled first by an unmeasured open of each
 * page, whose time is shown as the open on an empty cache.
 */
let shaderCache = null; // made by `main`
const driverWith = (cache = shaderCache) => startDriver({ defaultPainter: true, env: { MESA_SHADER_CACHE_DIR: cache } });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** When a process started, in clock ticks since boot. */
function startTime(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
}

/** The app started for the session just made: the newest process of the test build with the bare page. */
export function appPid() {
  let newest = null;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (args[0] !== appBinary || !args.includes(`--bench-bare-page=${bareOut}`)) continue;
      const started = startTime(entry);
      // Ids wrap around: the newest is the one started last, not the highest.
      if (!newest || started > newest.started) newest = { pid: Number(entry), started };
    } catch {
      // the process ended meanwhile
    }
  }
  if (!newest) throw new Error("the app's process was not found");
  return newest.pid;
}

/**
 * Opens `flow` in a fresh app as the canvas or the bare page (`bare`, made from `flow` unless
 * given); `started` hears of the app's session and process first. The app is started with
 * `args` as well, and `storage`'s keys are put into local storage with the canvas.
 */
export async function open(driver, kind, flow, started = () => {}, bare = bareFlow(flow), { args = [], storage = {} } = {}) {
  const app = await driver.newSession([`--bench-bare-page=${bareOut}`, ...args]);
  const pid = appPid();
  started(app, pid);
  await app.post("/timeouts", { script: 10 * 60 * 1000 }); // a slow canvas draws a frame in seconds
  const count = flow.nodes.length;
  const now = new Date().toISOString();
  const workspace = { state: { canvases: [{ id: "bench", title: "Bench", createdAt: now, updatedAt: now, nodesCount: count }], activeCanvasId: "bench" }, version: 0 };
  await app.execute(
    `localStorage.clear();
     localStorage.setItem("zirvant-workspace", arguments[0]);
     localStorage.setItem("flow-data-bench", arguments[1]);
     localStorage.setItem("bare-flow", arguments[2]);
     for (const [key, value] of Object.entries(arguments[3])) localStorage.setItem(key, value);
     return null`,
    JSON.stringify(workspace), JSON.stringify(flow), JSON.stringify(bare), storage,
  );
  await app.execute(`location.href = arguments[0]; return null`, kind === "canvas" ? "/canvas" : "/bare/index.html");
  await app.waitFor(`return document.readyState === "complete" && location.pathname === ${JSON.stringify(kind === "canvas" ? "/canvas" : "/bare/index.html")}`);
  // With the page probe in the page, the frame it saw the nodes drawn in; else the first frame
  // this check sees them in, which may come a poll later than they were drawn.
  const openMs = await app.run(`
    const drawn = window.__benchProbe?.nodesDrawn();
    if (drawn && drawn.count === arguments[0]) return drawn.atMs;
    for (;;) {
      const nodes = document.querySelectorAll(".react-flow__node");
      if (nodes.length === arguments[0] && [...nodes].every((node) => getComputedStyle(node).visibility === "visible")) return performance.now();
      await new Promise(requestAnimationFrame);
    }`, count);
  return { app, pid, openMs: openMs.value };
}

/** Frame intervals while nothing moves, for at most `budgetMs`. */
async function restFrames(app, budgetMs = FRAME_BUDGET_MS) {
  const { value, error } = await app.run(`
    const times = [];
    const started = performance.now();
    let last = await new Promise(requestAnimationFrame);
    while (times.length < 60 && performance.now() - started < arguments[0]) {
      const now = await new Promise(requestAnimationFrame);
      times.push(now - last);
      last = now;
    }
    return times;`, budgetMs);
  if (error) throw new Error(error);
  return value;
}

/** Drags the node by its top edge, one step a frame: the frame intervals and the steps made. */
async function drag(app) {
  const { value, error } = await app.run(`
    const [warm, frames, budget, id] = arguments;
    const node = () => document.querySelector('.react-flow__node[data-id="' + id + '"]');
    const box = node().getBoundingClientRect();
    const start = { x: box.left + box.width / 2, y: box.top + 2 };
    const grip = document.elementFromPoint(start.x, start.y);
    if (!node().contains(grip)) throw new Error("the node's top edge is covered by " + grip?.outerHTML.slice(0, 80));
    const mouse = (type, x, y, target = window) =>
      target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, button: 0, buttons: 1, clientX: x, clientY: y }));
    mouse("mousedown", start.x, start.y, grip);
    const times = [];
    const started = performance.now();
    let last = await new Promise(requestAnimationFrame);
    let steps = 0;
    while (steps < warm + frames && performance.now() - started < budget) {
      steps++;
      mouse("mousemove", start.x + steps * 2, start.y + (steps % 40));
      const now = await new Promise(requestAnimationFrame);
      if (steps > warm || performance.now() - started > budget / 2) times.push(now - last);
      last = now;
    }
    mouse("mouseup", start.x + steps * 2, start.y);
    const moved = node().getBoundingClientRect().left - box.left;
    if (moved <= 0) throw new Error("the node did not move");
    return { times, steps };`, WARM_FRAMES, FRAMES, FRAME_BUDGET_MS, DRAGGED);
  if (error) throw new Error(error);
  return value;
}

/**
 * Real key presses into the text box `css` (the dragged node's unless given), clicked first:
 * milliseconds from each key down to the next frame.
 */
export async function typing(app, css = `.react-flow__node[data-id="${DRAGGED}"] textarea`) {
  const box = await app.post("/element", { using: "css selector", value: css });
  await app.post(`/element/${box[ELEMENT]}/click`);
  await app.execute(`
    const box = document.activeElement;
    if (box?.tagName !== "TEXTAREA") throw new Error("the text box has no focus");
    window.__keyTimes = [];
    let down = 0;
    box.addEventListener("keydown", () => (down = performance.now()), true);
    box.addEventListener("input", () => {
      const start = down;
      requestAnimationFrame(() => requestAnimationFrame(() => window.__keyTimes.push(performance.now() - start)));
    });
    return null`);
  for (let i = 0; i < KEYS; i++) {
    await app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "a" }, { type: "keyUp", value: "a" }] }] });
    await sleep(100);
  }
  for (let waited = 0; ; waited += 100) {
    const times = await app.execute("return window.__keyTimes");
    if (times.length >= KEYS) return times;
    if (waited > 60000) throw new Error(`${times.length} of ${KEYS} key presses reached a frame`);
    await sleep(100);
  }
}

/** Opens `canvas` in a fresh app as the app's canvas or as the bare page, and measures it; `prepare` may change the page first. */
export async function measure(driver, kind, canvas, prepare = async () => {}) {
  let opened;
  try {
    opened = await open(driver, kind, canvases[canvas]);
  } catch (error) {
    if (endedByWebProcessCrash(error)) error.webProcessCrashed = true;
    throw error;
  }
  const { app, pid, openMs } = opened;
  const pages = webProcesses(pid);
  try {
    await prepare(app);
    await sleep(SETTLE_MS);
    const result = { openMs, memoryKiB: pssKiB(pid) };
    if (canvas === MIXED_CANVAS) {
      // A pointer moving over the empty pane: the pulse runs again, if it had already rested.
      const moves = [{ type: "pointerMove", origin: "viewport", x: 20, y: 300 }, { type: "pointerMove", origin: "viewport", x: 24, y: 304 }];
      await app.post("/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: moves }] });
      result.pulse = await restFrames(app, PULSE_FRAMES_MS);
    }
    // The canvas rests its edges' pulse after a while without input; the bare page has none.
    if (kind === "canvas") await app.waitFor(`return !!document.querySelector(".pulse-paused")`, 60000);
    // The pulse's last steps are still being painted when it rests (on a loaded machine the
    // painting threads run a second or more behind the page): that time is counted apart.
    const restingStart = webProcessCpu(pid);
    await sleep(SETTLE_MS);
    const idleStart = webProcessCpu(pid);
    result.comingToRestMsPerS = ((idleStart.all - restingStart.all) / 1e6 / SETTLE_MS) * 1000;
    await sleep(SETTLE_MS);
    const idleEnd = webProcessCpu(pid);
    result.restCpuMsPerS = ((idleEnd.all - idleStart.all) / 1e6 / SETTLE_MS) * 1000;
    result.restMainMsPerS = ((idleEnd.main - idleStart.main) / 1e6 / SETTLE_MS) * 1000;
    if (canvas === MIXED_CANVAS) {
      result.rest = await restFrames(app);
      result.keys = await typing(app);
    }
    const before = webProcessCpu(pid);
    const { times, steps } = await drag(app);
    result.drag = times;
    result.mainPerFrameMs = (webProcessCpu(pid).main - before.main) / 1e6 / steps;
    return result;
  } catch (error) {
    // WebKit's painter crashes now and then under llvmpipe; the app then reloads in a new web process.
    const now = webProcesses(pid);
    if (endedByWebProcessCrash(error) || pages.some((page) => !now.includes(page))) error.webProcessCrashed = true;
    throw error;
  } finally {
    await app.close();
  }
}

/**
 * `measure`, run again (up to three times in all) when the web process crashed in it; each
 * attempt has a driver of its own, as a crash may leave the last one unusable.
 */
async function measureUntilNoCrash(kind, canvas, crashes) {
  for (let attempt = 1; ; attempt++) {
    const driver = await driverWith();
    try {
      return await measure(driver, kind, canvas);
    } catch (error) {
      if (!error.webProcessCrashed || attempt === 3) throw error;
      crashes.count++;
    } finally {
      await driver.close();
    }
  }
}

/**
 * Opens `canvas` as `kind` once on an empty shader cache of its own, and adds the shaders it
 * compiled to the rounds' cache; the time to open on the empty cache.
 */
async function openOnEmptyShaderCache(kind, canvas) {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-bench-shaders-"));
  const driver = await driverWith(empty);
  try {
    const { app, openMs } = await open(driver, kind, canvases[canvas]);
    await app.close();
    return openMs;
  } catch (error) {
    if (!endedByWebProcessCrash(error)) throw error;
    return NaN; // the rounds compile what this open did not
  } finally {
    await driver.close();
    fs.cpSync(empty, shaderCache, { recursive: true });
    removeFolder(empty);
  }
}

async function main() {
  await buildBarePage();
  const f = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : "n/a");
  console.log(`The canvas in the app's WebKitGTK view against the bare flow page (${ROUNDS} rounds alternating, a fresh app each)`);
  const chosen = { mixed: [MIXED_CANVAS], text: [TEXT_CANVAS], "": [MIXED_CANVAS, TEXT_CANVAS] }[ONLY];
  if (!chosen) throw new Error(`CANVAS_ONLY must be "mixed" or "text", not ${JSON.stringify(ONLY)}`);
  for (const canvas of chosen) {
    const results = { canvas: [], bare: [] };
    const crashes = { count: 0 };
    const cold = { canvas: await openOnEmptyShaderCache("canvas", canvas), bare: await openOnEmptyShaderCache("bare", canvas) };
    for (let round = 0; round < ROUNDS; round++) {
      for (const kind of round % 2 === 0 ? ["canvas", "bare"] : ["bare", "canvas"]) results[kind].push(await measureUntilNoCrash(kind, canvas, crashes));
    }
    const sum = (kind) => {
      const all = results[kind];
      return {
        drag: median(all.flatMap((r) => r.drag)),
        rest: canvas === MIXED_CANVAS ? median(all.flatMap((r) => r.rest)) : NaN,
        pulse: canvas === MIXED_CANVAS ? median(all.flatMap((r) => r.pulse)) : NaN,
        comingToRest: median(all.map((r) => r.comingToRestMsPerS)),
        restCpu: median(all.map((r) => r.restCpuMsPerS)),
        restMain: median(all.map((r) => r.restMainMsPerS)),
        key: canvas === MIXED_CANVAS ? median(all.flatMap((r) => r.keys)) : NaN,
        main: median(all.map((r) => r.mainPerFrameMs)),
        open: median(all.map((r) => r.openMs)),
        memory: median(all.map((r) => r.memoryKiB)) / 1024,
      };
    };
    const app = sum("canvas");
    const bare = sum("bare");
    const line = (label, key, unit, target) =>
      console.log(`    ${label.padEnd(34)} app ${f(app[key])} ${unit}, bare ${f(bare[key])} ${unit} -> ${f(app[key] / bare[key], 2)}x${target ? ` (target <= ${target}x)` : ""}`);
    console.log(`  ${canvas}`);
    if (crashes.count > 0) console.log(`    ${crashes.count} round(s) run again: the web process crashed in the painter`);
    line("drag frame (median)", "drag", "ms", canvas === MIXED_CANVAS ? "1.5" : "");
    if (canvas === MIXED_CANVAS) {
      line("frame at rest (median)", "rest", "ms", "1.0");
      line("frame while the pulse runs (median)", "pulse", "ms", "");
      line("key press to next frame (median)", "key", "ms", "1.3");
    }
    line("web process CPU coming to rest", "comingToRest", "ms/s", "");
    line("web process CPU at rest, all threads", "restCpu", "ms/s", "");
    line("web process CPU at rest, main thread", "restMain", "ms/s", "");
    line("main thread per drag frame", "main", "ms", canvas === TEXT_CANVAS ? "1.5" : "");
    line("open until every node is drawn", "open", "ms", canvas === TEXT_CANVAS ? "2" : "");
    console.log(`    ${"  the first, on an empty shader cache".padEnd(34)} app ${f(cold.canvas)} ms, bare ${f(cold.bare)} ms -> ${f(cold.canvas / cold.bare, 2)}x`);
    line("memory, all processes (PSS)", "memory", "MiB", "1.3");
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  shaderCache = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-bench-shaders-"));
  try {
    await main();
  } finally {
    removeFolder(shaderCache);
  }
}
