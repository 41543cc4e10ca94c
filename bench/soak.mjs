// Memory over time in the real app, run by `make bench`: for 20 minutes (SOAK_MINUTES or
// --minutes=N for a shorter run) the same cycle again and again, as a user goes: on Home the
// canvas's card opens a canvas of a chat and 30 text nodes, the chat streams a Markdown answer
// of 2,000 pieces from a fake provider on 127.0.0.1, then the canvas's Back button leads Home,
// where the app is left idle for a moment. The page is never loaded again: the canvas's stored
// entry is written afresh on Home before each cycle, so every cycle opens the same canvas.
// After each cycle, idle on Home, the memory of the UI process and of the web process is read;
// it is printed at the start, after the warm-up (a quarter of the run, three minutes at most)
// and at the end, with the growth per minute after the warm-up and the web process's highest
// reading (targets: the UI process flat, the web process at most twice its start).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { startFakeChatServer } from "../tests/e2e/app/fake_chat_server.mjs";
import { ROAD_CANVAS, ask, canvasReady, chatNode, click, goHome, pause, seedCanvas, startWorkspace, waitForAnswer } from "../tests/e2e/app/roads.mjs";
import { webProcesses } from "./processes.mjs";

const switchMinutes = process.argv.find((arg) => arg.startsWith("--minutes="))?.slice("--minutes=".length);
const MINUTES = Number(switchMinutes ?? process.env.SOAK_MINUTES ?? 20);
if (!(MINUTES > 0)) throw new Error(`the soak's minutes must be a positive number, not ${switchMinutes ?? process.env.SOAK_MINUTES}`);
const WARM_UP_MINUTES = Math.min(3, MINUTES / 4);
const IDLE_MS = 2000; // on Home after each cycle, before the memory is read
const PIECES = 2000;
const QUESTION = "soak the stream";

/** A Markdown answer of headings, paragraphs, lists and code, cut into `PIECES` pieces. */
function answerPieces() {
  const words = "the soak streams an answer into a chat node and reads the memory of both processes after each cycle".split(" ");
  const parts = [];
  for (let section = 1; parts.join("").length < 60000; section++) {
    const line = (n) => Array.from({ length: n }, (_, i) => words[(section * 7 + i) % words.length]).join(" ");
    parts.push(`## Part ${section}\n\n${line(60)}.\n\n- ${line(8)}\n- ${line(8)}\n\n\`\`\`js\nconst part${section} = ${JSON.stringify(line(5))};\n\`\`\`\n\n`);
  }
  const text = parts.join("");
  const size = text.length / PIECES;
  return { text, pieces: Array.from({ length: PIECES }, (_, i) => text.slice(Math.round(i * size), Math.round((i + 1) * size))) };
}

/** Resident and proportional set size of `pid` in MiB. */
function memoryMiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? NaN) / 1024;
  return { rss: field("Rss"), pss: field("Pss") };
}

/** Least-squares slope of `values` over `minutes`, per minute. */
function slope(minutes, values) {
  const n = minutes.length;
  const mean = (list) => list.reduce((sum, value) => sum + value, 0) / n;
  const mx = mean(minutes);
  const my = mean(values);
  let up = 0;
  let down = 0;
  for (let i = 0; i < n; i++) {
    up += (minutes[i] - mx) * (values[i] - my);
    down += (minutes[i] - mx) ** 2;
  }
  return down === 0 ? NaN : up / down;
}

const uptime = () => execFileSync("uptime", { encoding: "utf8" }).trim();
const { text: answer, pieces } = answerPieces();
const server = await startFakeChatServer({ answers: () => pieces, pieceMs: 1 });
const workspace = await startWorkspace({ origins: { openai: server.origin } });
try {
  const app = await workspace.launch();
  const [pid] = workspace.appProcesses();
  if (pid === undefined) throw new Error("the app's process was not found");
  const nodes = () => [
    chatNode("chat", 0, 0),
    ...Array.from({ length: 30 }, (_, i) => ({
      id: `t${i}`, type: "text", position: { x: 450 + (i % 6) * 450, y: Math.floor(i / 6) * 300 },
      data: { id: `t${i}`, title: "Text Prompt", text: `Prompt ${i}: ${"some prompt text ".repeat(6)}` }, style: { width: 384, height: 248 },
    })),
  ];
  const sample = (started) => {
    const [web] = webProcesses(pid);
    return { minute: (Date.now() - started) / 60000, ui: memoryMiB(pid), web: web === undefined ? { rss: NaN, pss: NaN } : memoryMiB(web) };
  };
  // The key, the model and the canvas's card are made once; from here on the page stays loaded.
  await seedCanvas(app, { key: "sk-soak-key", nodes: nodes() });
  await goHome(app);
  await pause(IDLE_MS);
  const started = Date.now();
  const samples = [sample(started)];
  console.log(`Soak: ${MINUTES} min of cycles (Home, a canvas of 31 nodes opened by its card, its chat streams ${PIECES} pieces, Back), memory read idle on Home after each`);
  console.log(`  load before: ${uptime()}`);
  let cycles = 0;
  for (; Date.now() - started < MINUTES * 60000; cycles++) {
    await app.execute(`localStorage.setItem(arguments[0], arguments[1]); return null`, `flow-data-${ROAD_CANVAS}`, JSON.stringify({ nodes: nodes(), edges: [] }));
    await click(app, `[data-canvas-id="${ROAD_CANVAS}"]`);
    await app.waitFor(`return location.pathname === "/canvas" && !!document.querySelector('.react-flow__node[data-id="chat"] textarea')`);
    await canvasReady(app);
    const shown = await app.execute(`return document.querySelectorAll('.react-flow__node[data-id="chat"] [data-role]').length`);
    if (shown !== 0) throw new Error(`the canvas opened with ${shown} messages in its chat instead of the stored entry's none`);
    await ask(app, "chat", QUESTION);
    await waitForAnswer(app, "chat", answer, 120000);
    await click(app, 'button[aria-label="Back"]');
    await app.waitFor(`return !!document.querySelector('[data-page="home"]')`);
    await pause(IDLE_MS);
    samples.push(sample(started));
  }
  const warm = samples.find((s) => s.minute >= WARM_UP_MINUTES) ?? samples.at(-1);
  const after = samples.filter((s) => s.minute >= warm.minute);
  const end = samples.at(-1);
  const row = (label, s) => `    ${label.padEnd(26)} UI ${s.ui.pss.toFixed(1)} MiB PSS (${s.ui.rss.toFixed(1)} RSS), web ${s.web.pss.toFixed(1)} MiB PSS (${s.web.rss.toFixed(1)} RSS)`;
  console.log(row("start", samples[0]));
  console.log(row(`after warm-up (${warm.minute.toFixed(1)} min)`, warm));
  console.log(row(`end (${end.minute.toFixed(1)} min, ${cycles} cycles)`, end));
  const perMinute = (of) => slope(after.map((s) => s.minute), after.map(of));
  console.log(`    UI process after warm-up: ${perMinute((s) => s.ui.pss).toFixed(2)} MiB/min PSS, ${perMinute((s) => s.ui.rss).toFixed(2)} MiB/min RSS (target: flat)`);
  const highest = after.reduce((top, s) => (s.web.pss > top.web.pss ? s : top), after[0]);
  console.log(`    web process at the end: ${(end.web.pss / samples[0].web.pss).toFixed(2)}x its start (PSS; target <= 2x), ${perMinute((s) => s.web.pss).toFixed(2)} MiB/min after warm-up; highest after warm-up ${(highest.web.pss / samples[0].web.pss).toFixed(2)}x (${highest.minute.toFixed(1)} min)`);
  console.log(`  load after:  ${uptime()}`);
} finally {
  await workspace.close();
  await server.close();
}
