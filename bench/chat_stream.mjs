// A streamed chat answer in the app's own WebKitGTK view, run by `make bench`: 5,000 pieces
// (about 20,000 words with code blocks) from a fake provider on 127.0.0.1 into a chat node on a
// canvas of 300 nodes with a 2 MB file node, against the limit: the test build's bare page
// (bench/page/bare-markdown, served under /bare/) taking the same pieces on the same schedule
// and rendering the growing text with react-markdown once per frame. Each round starts a fresh
// app, alternating which page goes first; bench/page_probe.js runs in both before their scripts.
//  - main-thread busy time during the stream: the time the web process's main thread ran on a
//    CPU (target <= 1.5x the limit's), with the frames drawn, the longest frame and the long
//    tasks the probe saw;
//  - bytes written to local storage from the send to the end, against one save of the final
//    canvas (target <= 3x).
// On a loaded machine a page that wants the whole main thread gets only its share of a CPU:
// compare the frames drawn as well as the busy time.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { answerText, cut, measureUntilSaved } from "./chat_common.mjs";
import { startFakeChatServer } from "../tests/e2e/app/fake_chat_server.mjs";
import { startPrivateKeyring, withSessionBus } from "../tests/e2e/app/private_keyring.mjs";
import { appBinary, endedByWebProcessCrash, startDriver } from "../tests/e2e/app/webdriver.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const bareOut = path.join(root, "build", "bench-page-markdown");
const probe = path.join(root, "bench", "page_probe.js");
const ROUNDS = Number(process.env.CHAT_ROUNDS ?? 2);
const PIECES = 5000;
const PIECE_MS = Number(process.env.CHAT_PIECE_MS ?? 4);
const NODE_COUNT = 300;
const FILE_BYTES = 2 * 1024 * 1024;
const CANVAS = "bench";
const FLOW_KEY = `flow-data-${CANVAS}`;
const QUESTION = "bench the stream";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** 300 nodes in a grid of 20 by 15 cells, the chat in the middle and the file beside it. */
function canvas() {
  const cells = Array.from({ length: NODE_COUNT }, (_, i) => ({ x: (i % 20) * 450, y: Math.floor(i / 20) * 450 }));
  const middle = 7 * 20 + 10;
  const [chatCell, fileCell] = cells.splice(middle, 2);
  const at = (i) => cells[i];
  const file = {
    id: "file", type: "file", position: fileCell,
    data: { id: "file", title: "big.bin", label: "", file: { name: "big.bin", mimeType: "application/octet-stream", dataUri: `data:application/octet-stream;base64,${Buffer.alloc(FILE_BYTES, 7).toString("base64")}`, sizeBytes: FILE_BYTES } },
    style: { width: 320, height: 220 },
  };
  const chat = { id: "chat", type: "chat", position: chatCell, data: { id: "chat", title: "Untitled", messages: [], model: "gpt-4o-mini" }, style: { width: 384, height: 397 } };
  const texts = Array.from({ length: NODE_COUNT - 2 }, (_, i) => ({
    id: `t${i}`, type: "text", position: at(i), data: { id: `t${i}`, title: "Text Prompt", text: `Prompt ${i}: ${"some prompt text ".repeat(8)}` }, style: { width: 384, height: 248 },
  }));
  // One text node feeds the chat, so its upstream context is read as it is on a real canvas.
  return { nodes: [chat, file, ...texts], edges: [{ id: "e-t0-chat", source: "t0", target: "chat", type: "pulse" }] };
}

async function buildBarePage() {
  await build({
    configFile: false,
    root: path.join(root, "bench", "page", "bare-markdown"),
    base: "/bare/",
    logLevel: "warn",
    plugins: [react()],
    build: { outDir: bareOut, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
  });
}

function readProc(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null; // the process ended meanwhile
  }
}

/** The app started last with these probes, and its web process. */
function appProcesses() {
  const apps = fs.readdirSync("/proc").filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
    const args = readProc(`/proc/${pid}/cmdline`)?.split("\0") ?? [];
    return args[0] === appBinary && args.includes(`--bench-page-script=${probe}`);
  });
  if (apps.length === 0) throw new Error("the app's process was not found");
  const all = [Math.max(...apps.map(Number))];
  for (let i = 0; i < all.length; i++) {
    const children = readProc(`/proc/${all[i]}/task/${all[i]}/children`) ?? "";
    all.push(...children.trim().split(/\s+/).filter(Boolean).map(Number));
  }
  const web = all.find((pid) => readProc(`/proc/${pid}/comm`)?.startsWith("WebKitWebProces"));
  if (web === undefined) throw new Error("the app's web process was not found");
  return { app: all[0], web };
}

/** Milliseconds the main thread of web process `pid` has run on a CPU so far. */
const mainThreadCpuMs = (pid) => Number(readProc(`/proc/${pid}/task/${pid}/schedstat`)?.split(" ")[0] ?? NaN) / 1e6;

/** The probe's figures once the measured stream has ended (asked for four times a second, alike in both pages). */
async function measured(app) {
  for (const started = Date.now(); Date.now() - started < 600000; await new Promise((resolve) => setTimeout(resolve, 250))) {
    const value = await app.execute(`return window.__benchRun ?? null`);
    if (value) return value;
  }
  throw new Error("the stream did not end within ten minutes");
}

async function find(app, css) {
  const found = await app.post("/element", { using: "css selector", value: css });
  return found[ELEMENT];
}

const click = async (app, css) => app.post(`/element/${await find(app, css)}/click`);
/** Types `text` key by key into the focused element. */
async function typeKeys(app, text) {
  const keys = [...text].flatMap((key) => [{ type: "keyDown", value: key }, { type: "keyUp", value: key }]);
  await app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
}

async function load(app, url, ready) {
  await app.execute(`location.href = arguments[0]; return null`, url);
  await app.waitFor(`return location.pathname === ${JSON.stringify(url)} && document.readyState === "complete" && (${ready})`, 60000);
}

/** The stream into the chat node; resolves to the probe's figures and the bytes written. */
async function streamIntoApp(app, flow, answer) {
  const now = new Date().toISOString();
  const workspace = { state: { canvases: [{ id: CANVAS, title: "Bench", createdAt: now, updatedAt: now, nodesCount: NODE_COUNT }], activeCanvasId: CANVAS }, version: 0 };
  const models = { state: { models: [{ id: "gpt-4o-mini", name: "GPT-4o mini", provider: "openai", modelId: "gpt-4o-mini", enabled: true }] }, version: 0 };
  await app.execute(
    `localStorage.clear();
     localStorage.setItem("zirvant-workspace", arguments[0]);
     localStorage.setItem("zirvant-models", arguments[1]);
     localStorage.setItem(${JSON.stringify(FLOW_KEY)}, arguments[2]);
     return null`,
    JSON.stringify(workspace), JSON.stringify(models), JSON.stringify(flow),
  );
  // A card becomes visible once its node is measured and the card's transition has run.
  const cardsShown = `[...document.querySelectorAll(".react-flow__node [data-slot=card]")].filter((card) => getComputedStyle(card).visibility === "visible").length === ${NODE_COUNT}`;
  await load(app, "/canvas", cardsShown);
  // The whole canvas fits at first (once every node is measured); the user then zooms in on the
  // chat in the middle to read along.
  const zoom = () => app.execute(`return parseInt(document.querySelector('[data-testid="zoom-readout"]').textContent)`);
  for (let before = -1, now = await zoom(); now !== before; before = now, now = await zoom()) await new Promise((resolve) => setTimeout(resolve, 1000));
  for (let step = 0; step < 30 && (await app.execute(`return parseInt(document.querySelector('[data-testid="zoom-readout"]').textContent)`)) < 100; step++) {
    await click(app, 'button[aria-label="Zoom In"]');
  }
  await app.waitFor(`const box = document.querySelector('.react-flow__node[data-id="chat"] textarea').getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && ${cardsShown}`);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  // Done at the first frame after the canvas was saved with the whole answer in it.
  const tail = JSON.stringify(answer.slice(-60)).slice(1, -1);
  // The user clicks into the chat (which selects it, and saves the canvas), then asks.
  const input = '.react-flow__node[data-id="chat"] textarea';
  await click(app, input);
  await app.waitFor(`return document.activeElement === document.querySelector(${JSON.stringify(input)})`);
  await app.execute(`__benchProbe.resetWritten(); return null`);
  await measureUntilSaved(app, FLOW_KEY, tail);
  const { web } = appProcesses();
  const cpuBefore = mainThreadCpuMs(web);
  await typeKeys(app, `${QUESTION}\uE007`);
  const value = await measured(app);
  const busyMs = mainThreadCpuMs(web) - cpuBefore;
  const written = await app.execute(`return __benchProbe.written()`);
  const oneSave = await app.execute(`return new TextEncoder().encode(localStorage.getItem(${JSON.stringify(FLOW_KEY)})).length`);
  const stored = await app.execute(
    `return JSON.parse(localStorage.getItem(${JSON.stringify(FLOW_KEY)})).nodes.find((node) => node.id === "chat").data.messages.at(-1).content`,
  );
  if (stored !== answer) throw new Error("the stored answer is not the streamed text");
  return { ...value, busyMs, written, oneSave };
}

async function streamIntoBarePage(app, pieces) {
  await load(app, "/bare/index.html", "typeof window.__bareMarkdown === 'function'").catch((error) => {
    throw new Error(`the test build did not serve the bare page under /bare/ (--bench-bare-page): ${error.message}`);
  });
  await new Promise((resolve) => setTimeout(resolve, 500));
  const { web } = appProcesses();
  const cpuBefore = mainThreadCpuMs(web);
  await app.execute(
    `window.__benchRun = undefined;
     __benchProbe.measure(() => window.__bareDone).then((result) => (window.__benchRun = result));
     window.__bareMarkdown(arguments[0], arguments[1]).then(() => { window.__bareDone = true; });
     return null`,
    pieces, PIECE_MS,
  );
  const value = await measured(app);
  const busyMs = mainThreadCpuMs(web) - cpuBefore;
  return { ...value, busyMs };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(2)} MiB`;

const { text: answer, words } = answerText();
const pieces = cut(answer, PIECES);
const flow = canvas();
await buildBarePage();
const server = await startFakeChatServer({ answers: () => pieces, title: "Bench Title", pieceMs: PIECE_MS });
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-chat-bench-"));
const origins = path.join(folder, "origins.json");
fs.writeFileSync(origins, JSON.stringify({ openai: server.origin }));
const keyring = await startPrivateKeyring();
let driver;
const args = [`--test-provider-origins=${origins}`, `--bench-bare-page=${bareOut}`, `--bench-page-script=${probe}`];
try {
  driver = await withSessionBus(keyring.address, () => startDriver({ defaultPainter: true }));
  const results = { app: [], bare: [] };
  let crashes = 0;
  const load1 = execFileSync("uptime", { encoding: "utf8" }).trim();
  for (let round = 0; round < ROUNDS; round++) {
    for (const kind of round % 2 === 0 ? ["app", "bare"] : ["bare", "app"]) {
      for (let attempt = 1; ; attempt++) {
        const app = await driver.newSession(args);
        try {
          if (kind === "app") {
            const saved = await app.run(`return await window.__ZIRVANTA__.invoke("save_api_key", { provider: "openai", key: "sk-fake-bench-key" })`);
            if (saved.error) throw new Error(`save_api_key: ${saved.error}`);
            results.app.push(await streamIntoApp(app, flow, answer));
          } else {
            results.bare.push(await streamIntoBarePage(app, pieces));
          }
          break;
        } catch (error) {
          if (!endedByWebProcessCrash(error) || attempt === 3) throw error;
          crashes++;
        } finally {
          await app.close().catch(() => {});
        }
      }
    }
  }
  const load2 = execFileSync("uptime", { encoding: "utf8" }).trim();

  const summary = (list) => ({
    busy: median(list.map((r) => r.busyMs)),
    frame: median(list.map((r) => r.longestFrameMs)),
    longTasks: median(list.map((r) => r.longTasks.totalMs)),
    task: median(list.map((r) => r.longTasks.longestMs)),
    elapsed: median(list.map((r) => r.elapsedMs)),
    frames: median(list.map((r) => r.frames)),
  });
  const ours = summary(results.app);
  const limit = summary(results.bare);
  console.log(`Chat stream in the app's WebKitGTK view: ${PIECES} pieces, ${words} words, ${(answer.length / 1024).toFixed(0)} KiB, one piece every ${PIECE_MS} ms; ${NODE_COUNT} nodes with a 2 MB file (${ROUNDS} rounds alternating, medians)`);
  console.log(`  load before: ${load1}`);
  console.log(`  load after:  ${load2}`);
  if (crashes > 0) console.log(`  ${crashes} round(s) run again: the web process crashed in the painter`);
  for (const [label, r] of [["chat node", ours], ["limit (bare page)", limit]]) {
    console.log(`    ${label.padEnd(18)} busy ${ms(r.busy)} in ${ms(r.elapsed)}; longest frame ${ms(r.frame)}, ${r.frames} frames; long tasks ${ms(r.longTasks)}, longest ${ms(r.task)}`);
  }
  console.log(`    ratio busy chat/limit: ${(ours.busy / limit.busy).toFixed(2)}x (target <= 1.5x); longest frame ${(ours.frame / limit.frame).toFixed(2)}x`);
  const bytes = median(results.app.map((r) => r.written.bytes));
  const oneSave = median(results.app.map((r) => r.oneSave));
  const writes = results.app.map((r) => `${r.written.writes} writes (${Object.entries(r.written.byKey).map(([key, n]) => `${key} ${mib(n)}`).join(", ")})`);
  console.log(`    storage: ${mib(bytes)} written, one save ${mib(oneSave)}: ${(bytes / oneSave).toFixed(2)}x (target <= 3x); ${writes.join("; ")}`);
} finally {
  await driver?.close();
  await server.close();
  await keyring.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
