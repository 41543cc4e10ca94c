// Cold start to first paint and idle memory (all processes): the app against a bare WebKitGTK
// window loading the same dist/ from the same kind of scheme, side by side in one run.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { pssKiB } from "./processes.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const IDLE_MS = 3000;

const programs = {
  app: [path.join(root, "build/test/Zirvanta"), ["--bench-first-paint"]],
  bare: [path.join(root, "build/test/bench/bare_webkit"), [path.join(root, "dist")]],
};

async function measure([binary, args]) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-bench-"));
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, {
    env: { ...process.env, XDG_DATA_HOME: path.join(home, "data"), XDG_CACHE_HOME: path.join(home, "cache") },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const firstPaintMs = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("first-paint")) resolve(Number(process.hrtime.bigint() - started) / 1e6);
    });
    child.once("exit", () => reject(new Error(`${binary} ended before its first paint`)));
  });
  await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
  const memoryKiB = pssKiB(child.pid);
  child.kill("SIGKILL");
  await new Promise((resolve) => child.once("exit", resolve));
  fs.rmSync(home, { recursive: true, force: true });
  return { firstPaintMs, memoryKiB };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { app: [], bare: [] };
for (let round = 0; round < ROUNDS; round++) {
  for (const name of round % 2 ? ["bare", "app"] : ["app", "bare"]) results[name].push(await measure(programs[name]));
}
const summary = {};
for (const name of ["app", "bare"]) {
  summary[name] = {
    firstPaintMs: median(results[name].map((r) => r.firstPaintMs)),
    memoryMiB: median(results[name].map((r) => r.memoryKiB)) / 1024,
  };
}
const paintRatio = summary.app.firstPaintMs / summary.bare.firstPaintMs;
const memoryRatio = summary.app.memoryMiB / summary.bare.memoryMiB;
console.log(`cold start to first paint: app ${summary.app.firstPaintMs.toFixed(0)} ms, bare WebKitGTK ${summary.bare.firstPaintMs.toFixed(0)} ms -> ratio ${paintRatio.toFixed(2)} (limit 1.10)`);
console.log(`idle memory, all processes (PSS): app ${summary.app.memoryMiB.toFixed(1)} MiB, bare WebKitGTK ${summary.bare.memoryMiB.toFixed(1)} MiB -> ratio ${memoryRatio.toFixed(2)} (limit 1.10)`);
