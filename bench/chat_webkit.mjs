// A chat on a canvas in the app's own WebKitGTK view, run by `make bench`, against the limit: the
// bare flow page (bench/page/bare-flow) holding the same chat node, its answers rendered with
// react-markdown. Two chats, one empty and one of 200 messages with code blocks; each round
// opens each in a fresh app as the canvas and as the bare page, alternating which goes first:
//  - open: from navigation until the node is drawn (target <= 1.5x);
//  - select: a click into the chat's text box, from the pointer going down to the second frame
//    after the click (target <= 2x);
//  - web-process CPU (all threads) in the 3 s after that click (target < 1.5 s, and the ratio);
//  - web-process CPU at rest with the chat selected (target <= 1.3x);
//  - key press into that text box to the next frame (target <= 1.3x);
//  - into the chat of 200 messages, an answer of 20,000 pieces from a fake provider on
//    127.0.0.1 (the bare page takes the same pieces on the same schedule): frames drawn per
//    second (target >= 0.9x) and the longest frame (target <= 1.3x); and the web process's CPU
//    per frame, all threads and its main thread, which tells painting from the page's own work.
// A step that cannot finish is reported as such; the other steps still run. CHAT_ROUNDS sets the
// number of rounds (3). CHAT_ONLY=empty (or "200 messages") measures that chat alone;
// CHAT_ONLY=stream runs the stream alone (the chat of 200 messages: open, the click that selects
// it, the stream).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startFakeChatServer } from "../tests/e2e/app/fake_chat_server.mjs";
import { removeFolder, saveApiKeys, startDriver } from "../tests/e2e/app/webdriver.mjs";
import { open, typing } from "./canvas_webkit.mjs";
import { answerText, conversation, cut, measureUntilSaved } from "./chat_common.mjs";
import { buildBarePage } from "./page/bare-flow/flows.mjs";
import { webProcessCpu } from "./processes.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const probe = path.join(root, "bench", "page_probe.js");
const ROUNDS = Number(process.env.CHAT_ROUNDS ?? 3);
const MESSAGES = 200;
const PIECES = 20000;
const PIECE_MS = Number(process.env.CHAT_PIECE_MS ?? 1);
const AFTER_CLICK_MS = 3000;
const SETTLE_MS = 2000;
const REST_MS = 3000;
const STREAM_LIMIT_MS = 5 * 60 * 1000;
const FLOW_KEY = "flow-data-bench";
const QUESTION = "bench the stream";
const INPUT = '.react-flow__node[data-id="chat"] textarea';
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const STREAMED_CHAT = `${MESSAGES} messages`;
const STREAM_ONLY = process.env.CHAT_ONLY === "stream";
const CHATS = { empty: [], [STREAMED_CHAT]: conversation(MESSAGES) };
const ONLY = process.env.CHAT_ONLY;
const MEASURED = STREAM_ONLY ? [STREAMED_CHAT] : Object.keys(CHATS).filter((name) => !ONLY || name === ONLY);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const uptime = () => execFileSync("uptime", { encoding: "utf8" }).trim().replace(/^.*load/, "load");

const chatFlow = (messages) => ({
  nodes: [{ id: "chat", type: "chat", position: { x: 0, y: 0 }, data: { id: "chat", title: "Bench chat", messages, model: "gpt-4o-mini" }, style: { width: 384, height: 397 } }],
  edges: [],
});
const MODELS = JSON.stringify({ state: { models: [{ id: "gpt-4o-mini", name: "GPT-4o mini", provider: "openai", modelId: "gpt-4o-mini", enabled: true }] }, version: 0 });

/** A click into the chat's text box: milliseconds from the pointer going down to the second frame after the click. */
async function select(app) {
  await app.execute(`
    window.__clickFrames = null;
    let down = 0;
    addEventListener("pointerdown", () => (down = performance.now()), { capture: true, once: true });
    addEventListener("click", () => requestAnimationFrame(() => requestAnimationFrame(() => (window.__clickFrames = performance.now() - down))), { capture: true, once: true });
    return null`);
  const box = await app.post("/element", { using: "css selector", value: INPUT });
  await app.post(`/element/${box[ELEMENT]}/click`);
}

async function clickFrames(app) {
  await app.waitFor(`return window.__clickFrames !== null`, 60000);
  return app.execute(`return window.__clickFrames`);
}

/** The web processes' CPU time (all threads) over `ms`, in milliseconds. */
async function cpuOver(pid, ms) {
  const before = webProcessCpu(pid).all;
  await sleep(ms);
  return (webProcessCpu(pid).all - before) / 1e6;
}

/** Waits for the probe's figures of the measured stream. */
async function measured(app) {
  for (const started = Date.now(); Date.now() - started < STREAM_LIMIT_MS; await sleep(250)) {
    const value = await app.execute(`return window.__benchRun ?? null`);
    if (value) return value;
  }
  throw new Error(`the stream did not end within ${STREAM_LIMIT_MS / 60000} minutes`);
}

/** The answer streamed into the chat node, until the canvas is saved with all of it. */
async function streamIntoCanvas(app, answer) {
  const tail = JSON.stringify(answer.slice(-60)).slice(1, -1);
  await measureUntilSaved(app, FLOW_KEY, tail);
  const keys = [...`${QUESTION}\uE007`].flatMap((key) => [{ type: "keyDown", value: key }, { type: "keyUp", value: key }]);
  await app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
  return measured(app);
}

async function streamIntoBarePage(app, pieces) {
  await app.execute(
    `window.__benchRun = undefined;
     window.__bareDone = false;
     __benchProbe.measure(() => window.__bareDone).then((result) => (window.__benchRun = result));
     window.__bareStream("chat", arguments[0], arguments[1], arguments[2]).then(() => (window.__bareDone = true));
     return null`,
    QUESTION, pieces, PIECE_MS,
  );
  return measured(app);
}

/**
 * One chat opened as `kind` in a fresh app and measured step by step (`prepare` may change the
 * page first); a step that fails is kept as its error, and the steps after it that need what it
 * did are not run.
 */
export async function measureChat(driver, kind, chat, pieces, answer, prepare = async () => {}) {
  const figures = {};
  const errors = {};
  const step = async (name, run) => {
    try {
      figures[name] = await run();
      return true;
    } catch (error) {
      errors[name] = String(error?.message ?? error).split("\n")[0].slice(0, 200);
      return false;
    }
  };
  let session = null;
  const opened = await step("open", async () => {
    session = await open(driver, kind, chatFlow(CHATS[chat]), () => {}, undefined, {
      args: [`--bench-page-script=${probe}`, `--test-provider-origins=${driver.origins}`],
      storage: { "zirvant-models": MODELS },
    });
    return session.openMs;
  });
  if (!opened) return { figures, errors };
  const { app, pid } = session;
  try {
    if (kind === "canvas") await saveApiKeys(app, { openai: "sk-fake-bench-key" });
    await prepare(app);
    await sleep(SETTLE_MS);
    const click = { at: 0, cpu: 0 };
    const selected = await step("select", async () => {
      Object.assign(click, { at: Date.now(), cpu: webProcessCpu(pid).all });
      await select(app);
      const frames = await clickFrames(app);
      const shown = kind === "canvas" ? '[data-slot="chat-sidebar"]' : ".react-flow__node.selected";
      if (!(await app.execute(`return !!document.querySelector(${JSON.stringify(shown)})`))) throw new Error("the click did not select the chat");
      return frames;
    });
    if (selected && !STREAM_ONLY) {
      await step("afterClick", async () => {
        await sleep(Math.max(0, AFTER_CLICK_MS - (Date.now() - click.at)));
        return (webProcessCpu(pid).all - click.cpu) / 1e6;
      });
      await sleep(SETTLE_MS);
      await step("rest", async () => (await cpuOver(pid, REST_MS)) / (REST_MS / 1000));
    }
    if (!STREAM_ONLY) await step("key", async () => median(await typing(app, INPUT)));
    if (chat === STREAMED_CHAT) {
      await step("stream", async () => {
        const cpu = webProcessCpu(pid);
        const run = await (kind === "canvas" ? streamIntoCanvas(app, answer) : streamIntoBarePage(app, pieces));
        const after = webProcessCpu(pid);
        return { ...run, cpuMs: (after.all - cpu.all) / 1e6, mainCpuMs: (after.main - cpu.main) / 1e6 };
      });
    }
  } finally {
    await app.close().catch(() => {});
  }
  return { figures, errors };
}

async function main() {
  await buildBarePage();
  const { text: answer } = answerText();
  const pieces = cut(answer, PIECES);
  const server = await startFakeChatServer({ answers: () => pieces, title: "Bench Title", pieceMs: PIECE_MS });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-chat-bench-"));
  const origins = path.join(folder, "origins.json");
  fs.writeFileSync(origins, JSON.stringify({ openai: server.origin }));
  // One shader cache for all rounds, filled by an unmeasured open of each page (see canvas_webkit.mjs).
  const shaders = path.join(folder, "shaders");
  fs.mkdirSync(shaders);
  const driver = await startDriver({ keyring: true, defaultPainter: true, env: { MESA_SHADER_CACHE_DIR: shaders } });
  driver.origins = origins;
  const results = {};
  const loads = [];
  try {
    for (const kind of ["canvas", "bare"]) await measureChat(driver, kind, "empty", pieces, answer).catch(() => {});
    for (let round = 0; round < ROUNDS; round++) {
      loads.push(uptime());
      for (const chat of MEASURED) {
        for (const kind of round % 2 === 0 ? ["canvas", "bare"] : ["bare", "canvas"]) {
          const { figures, errors } = await measureChat(driver, kind, chat, pieces, answer).catch((error) => ({ figures: {}, errors: { open: String(error?.message ?? error) } }));
          const into = (results[chat] ??= { canvas: { figures: [], errors: [] }, bare: { figures: [], errors: [] } })[kind];
          into.figures.push(figures);
          into.errors.push(errors);
        }
      }
    }
    loads.push(uptime());
  } finally {
    await driver.close();
    await server.close();
    removeFolder(folder);
  }

  const f = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : "n/a");
  console.log(`A chat in the app's WebKitGTK view against the bare flow page holding the same chat node (${ROUNDS} rounds alternating, a fresh app each, medians)`);
  loads.forEach((load, i) => console.log(`  ${i < ROUNDS ? `round ${i + 1} began at` : "ended at"} ${load}`));
  for (const [chat, byKind] of Object.entries(results)) {
    console.log(`  ${chat === "empty" ? "an empty chat" : `a chat of ${chat} (code blocks)`}`);
    const figure = (kind, name, pick = (value) => value) => {
      const values = byKind[kind].figures.map((figures) => figures[name]).filter((value) => value !== undefined).map(pick);
      return values.length > 0 ? median(values) : NaN;
    };
    const failure = (name) => [...byKind.canvas.errors, ...byKind.bare.errors].map((errors) => errors[name]).find(Boolean);
    const line = (label, name, unit, target, pick, digits = 0) => {
      const app = figure("canvas", name, pick);
      const bare = figure("bare", name, pick);
      const done = Number.isFinite(app) && Number.isFinite(bare);
      const said = done ? `app ${f(app, digits)} ${unit}, bare ${f(bare, digits)} ${unit} -> ${f(app / bare, 2)}x${target ? ` (target ${target})` : ""}` : `did not finish: ${failure(name) ?? "no figure"}`;
      console.log(`    ${label.padEnd(44)} ${said}`);
    };
    line("open until the node is drawn", "open", "ms", "<= 1.5x");
    line("click into the chat to its 2nd frame", "select", "ms", "<= 2x");
    if (!STREAM_ONLY) {
      line("web process CPU in the 3 s after the click", "afterClick", "ms", "app < 1500 ms");
      line("web process CPU at rest, selected", "rest", "ms/s", "<= 1.3x");
      line("key press to the next frame", "key", "ms", "<= 1.3x");
    }
    if (chat === STREAMED_CHAT) {
      line(`${PIECES} pieces streamed in: frames a second`, "stream", "fps", ">= 0.9x", (run) => run.frames / (run.elapsedMs / 1000), 1);
      line("  the longest frame", "stream", "ms", "<= 1.3x", (run) => run.longestFrameMs);
      line("  time to the last piece shown", "stream", "ms", "", (run) => run.elapsedMs);
      line("  web process CPU per frame, all threads", "stream", "ms", "", (run) => run.cpuMs / run.frames);
      line("  web process CPU per frame, main thread", "stream", "ms", "", (run) => run.mainCpuMs / run.frames);
    }
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
