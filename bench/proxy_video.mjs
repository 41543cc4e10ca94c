// proxy_video of a 20 MB video from a loopback fake of the Gemini host, from the page's call to
// its Uint8Array, against curl fetching the same body to a file in the same run; and the peak
// memory growth of the app's processes against the body size. Where the time goes is split at
// the fake: until the request arrives, the download, and from the last byte sent to the page's bytes.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDriver } from "../tests/e2e/app/webdriver.mjs";
import { startVideoHost, videoBytes } from "../tests/e2e/app/fake_video_host.mjs";
import { startPrivateKeyring, withSessionBus } from "../tests/e2e/app/private_keyring.mjs";

const SIZE = 20 * 1024 * 1024;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const KEY = "AIza-bench-key";
const MiB = 1024 * 1024;
// PROXY_TOKEN_FETCH=1: the app runs without its web process extension, so the page fetches the
// bytes through the app scheme (the way they take when the extension is missing).
const TOKEN_FETCH = Boolean(process.env.PROXY_TOKEN_FETCH);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The app started by the driver whose data folder is `home`, and every process below it.
function appProcesses(home) {
  const parents = new Map();
  let app;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      const environ = fs.readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      const comm = fs.readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      if (comm === "Zirvanta" && environ.includes(`XDG_DATA_HOME=${path.join(home, "data")}`)) app = Number(entry);
    } catch {
      // not ours, or ended meanwhile
    }
  }
  if (!app) throw new Error("the app's process was not found");
  const all = [app];
  for (let i = 0; i < all.length; i++) for (const [pid, parent] of parents) if (parent === all[i]) all.push(pid);
  return all;
}

function statusKiB(pid, field) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? 0);
}

// The fake host answers from this process, so curl runs beside it, never blocking it.
async function timeCurl(url, file) {
  const started = process.hrtime.bigint();
  const run = spawn("/usr/bin/time", ["-f", "%M", "curl", "-s", "-f", "-o", file, "-H", `x-goog-api-key: ${KEY}`, url], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  run.stderr.on("data", (chunk) => (stderr += chunk));
  const status = await new Promise((resolve) => run.once("exit", resolve));
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (status !== 0 || fs.statSync(file).size !== SIZE) throw new Error(`curl failed: ${stderr}`);
  return { ms, peakKiB: Number(stderr.trim().split("\n").pop()) };
}

const keyring = await startPrivateKeyring();
const host = await startVideoHost({ key: KEY, body: videoBytes(SIZE) });
const root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-bench-proxy-"));
const origins = path.join(root, "origins.json");
fs.writeFileSync(origins, JSON.stringify({ gemini: host.origin }));
let driver;
try {
  let app;
  await withSessionBus(keyring.address, async () => {
    driver = await startDriver({ defaultPainter: true });
    app = await driver.newSession([`--test-provider-origins=${origins}`, ...(TOKEN_FETCH ? ["--test-no-web-extension"] : [])]);
  });
  const splits = [];
  const call = async () => {
    const { value, error } = await app.run(
      `const start = performance.now();
       const bytes = new Uint8Array(await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" }));
       const end = performance.now();
       return { ms: end - start, start: performance.timeOrigin + start, end: performance.timeOrigin + end, length: bytes.length };`,
      host.videoUrl,
    );
    if (error || value.length !== SIZE) throw new Error(`proxy_video failed: ${error ?? value.length}`);
    const request = host.requests[host.requests.length - 1];
    splits.push({
      toRequest: request.arrivedAt - value.start,
      download: request.answeredAt - request.arrivedAt,
      toPage: value.end - request.answeredAt,
    });
    return value.ms;
  };
  await app.run(`await window.__ZIRVANTA__.invoke("save_api_key", { provider: "gemini", key: args[0] });`, KEY);
  await call(); // warm up: the keyring, the connection, the page's first large answer
  await timeCurl(host.videoUrl, path.join(root, "warm.mp4"));

  const appMs = [];
  const curlMs = [];
  let curlPeakKiB = 0;
  splits.length = 0;
  for (let round = 0; round < ROUNDS; round++) {
    appMs.push(await call());
    const curl = await timeCurl(host.videoUrl, path.join(root, `video-${round}.mp4`));
    curlMs.push(curl.ms);
    curlPeakKiB = Math.max(curlPeakKiB, curl.peakKiB);
  }

  const split = (name) => median(splits.map((s) => s[name])).toFixed(0);
  const splitLine = `proxy_video split (medians): call to the request at the fake ${split("toRequest")} ms, download ${split("download")} ms, last byte sent to the page's Uint8Array ${split("toPage")} ms`;
  // Peak memory: each process's high-water mark is reset to its present size, then read after one call.
  const pids = appProcesses(driver.home);
  const before = new Map(pids.map((pid) => [pid, statusKiB(pid, "VmRSS")]));
  for (const pid of pids) fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
  // The memory file that carries the bytes to the web process is in no process's resident set
  // until it is mapped: the machine's shared memory is sampled beside the call instead.
  const shmemKiB = () => Number(/^Shmem:\s+(\d+) kB/m.exec(fs.readFileSync("/proc/meminfo", "utf8"))?.[1] ?? 0);
  const shmemBefore = shmemKiB();
  let shmemPeak = shmemBefore;
  const sampler = setInterval(() => (shmemPeak = Math.max(shmemPeak, shmemKiB())), 2);
  await call();
  clearInterval(sampler);
  const shmemGrowthKiB = Math.max(0, shmemPeak - shmemBefore);
  let growthKiB = shmemGrowthKiB;
  const parts = shmemGrowthKiB > 1024 ? [`shared memory +${(shmemGrowthKiB / 1024).toFixed(0)} MiB`] : [];
  for (const pid of pids) {
    const grown = Math.max(0, statusKiB(pid, "VmHWM") - before.get(pid));
    growthKiB += grown;
    if (grown > 1024) parts.push(`${fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim()} +${(grown / 1024).toFixed(0)} MiB`);
  }

  const ratio = median(appMs) / median(curlMs);
  const growth = (growthKiB * 1024) / SIZE;
  console.log(
    `proxy_video of ${SIZE / MiB} MiB${TOKEN_FETCH ? " (fetched through the app scheme)" : ""}: call to Uint8Array ${median(appMs).toFixed(0)} ms, curl to a file ${median(curlMs).toFixed(0)} ms -> ratio ${ratio.toFixed(2)} (limit 4.00)`,
  );
  console.log(splitLine);
  console.log(
    `proxy_video peak memory growth of the app's processes: ${(growthKiB / 1024).toFixed(0)} MiB = ${growth.toFixed(2)} x the body (limit 8.00; ${parts.join(", ")}); curl's whole peak RSS ${(curlPeakKiB / 1024).toFixed(0)} MiB`,
  );
  await app.close();
} finally {
  await driver?.close();
  await host.close();
  await keyring.close();
  fs.rmSync(root, { recursive: true, force: true });
}
