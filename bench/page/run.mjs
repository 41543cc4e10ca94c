// Page benchmarks, run by `make bench` (never by the tests): the page's own modules served by
// Vite's dev server and run in Debian's Chromium.
//  1. Streaming 5,000 pieces into a chat node on a canvas with a 2 MB file and 50 text nodes:
//     bytes written to storage against one save of the final canvas (target <= 3x).
//  2. Token counts of a 100,000-character text and of 20,000 repeated characters: the longest
//     time the main thread is blocked (target <= 50 ms), against counting on the main thread.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";
import { chromium } from "playwright-core";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

const server = await createServer({
  configFile: path.join(repoRoot, "vite.config.ts"),
  logLevel: "warn",
  server: { port: 0, strictPort: false, host: "127.0.0.1", hmr: false },
});
await server.listen();
const origin = server.resolvedUrls.local[0].replace(/\/$/, "");
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

try {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(`${origin}/bench-blank`);

  const stream = await page.evaluate(async () => {
    const { useCanvasFlowStore, flushCanvasSave } = await import("/workspace/stores/canvasFlowStore.ts");
    const { appendToLastAssistant } = await import("/conversation/chatMutations.ts");
    const store = useCanvasFlowStore;
    const fileBytes = 2 * 1024 * 1024;
    const binary = "x".repeat(fileBytes);
    const nodes = [
      {
        id: "chat", type: "chat", position: { x: 0, y: 0 },
        data: { id: "chat", title: "t", model: "m", messages: [{ role: "user", content: "q" }, { role: "assistant", content: "" }] },
        style: { width: 384, height: 397 },
      },
      {
        id: "file", type: "file", position: { x: 400, y: 0 },
        data: { id: "file", title: "big.bin", label: "", file: { name: "big.bin", mimeType: "application/octet-stream", dataUri: `data:application/octet-stream;base64,${btoa(binary)}`, sizeBytes: fileBytes } },
        style: { width: 320, height: 220 },
      },
      ...Array.from({ length: 50 }, (_, i) => ({
        id: `t${i}`, type: "text", position: { x: i * 10, y: 500 },
        data: { id: `t${i}`, title: "Text Prompt", text: "Some prompt text ".repeat(20) }, style: { width: 384, height: 248 },
      })),
    ];
    let bytes = 0;
    let writes = 0;
    Storage.prototype.setItem = function (_key, value) {
      bytes += value.length;
      writes++;
    };
    // Events reach the page in batches; a message-channel turn stands in for each batch.
    const channel = new MessageChannel();
    const nextTurn = () => new Promise((resolve) => { channel.port1.onmessage = resolve; channel.port2.postMessage(0); });

    const run = async (pacedMs) => {
      store.setState({ nodes: structuredClone(nodes), edges: [], currentCanvasId: "bench" });
      bytes = 0;
      writes = 0;
      const started = performance.now();
      for (let i = 0; i < 5000; i++) {
        appendToLastAssistant("chat", "word ");
        if (pacedMs) await new Promise((resolve) => setTimeout(resolve, pacedMs));
        else if (i % 50 === 49) await nextTurn();
      }
      flushCanvasSave();
      const elapsed = performance.now() - started;
      const result = { bytes, writes, elapsed };
      bytes = 0;
      writes = 0;
      const limitStarted = performance.now();
      store.getState().saveCanvas();
      return { ...result, limitBytes: bytes, limitTime: performance.now() - limitStarted };
    };
    return { burst: await run(0), paced: await run(1) };
  });

  const tokens = await page.evaluate(async () => {
    const channel = new MessageChannel();
    // The longest gap between turns of the event loop while `work` runs.
    const longestBlock = async (work) => {
      let last = performance.now();
      let longest = 0;
      let running = true;
      channel.port1.onmessage = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (running) channel.port2.postMessage(0);
      };
      channel.port2.postMessage(0);
      const started = performance.now();
      await work();
      const elapsed = performance.now() - started;
      running = false;
      await new Promise((resolve) => setTimeout(resolve, 20));
      return { longest, elapsed };
    };
    const sentence = "The quick brown fox jumps over the lazy dog, 12345 times! ";
    const long = sentence.repeat(Math.ceil(100000 / sentence.length)).slice(0, 100000);
    const repeated = "a".repeat(20000);

    const { countTokens } = await import("/workspace/context/tokens.ts");
    const counts = {};
    const page = await longestBlock(async () => {
      counts.long = await countTokens(long);
      counts.repeated = await countTokens(repeated);
    });
    const cached = await longestBlock(async () => {
      await countTokens(long);
      await countTokens(repeated);
    });

    // The same counts made on the main thread: the library as it is, and our merge.
    const { Tiktoken } = await import("/@id/js-tiktoken/lite");
    const { default: ranks } = await import("/@id/js-tiktoken/ranks/cl100k_base");
    const library = {};
    library.build = await longestBlock(async () => { library.encoder = new Tiktoken(ranks); });
    library.long = await longestBlock(async () => library.encoder.encode(long).length);
    library.repeated5k = await longestBlock(async () => library.encoder.encode("a".repeat(5000)).length);
    const { createCl100kCounter } = await import("/workspace/context/cl100k.ts");
    const mainThread = await longestBlock(async () => {
      const counter = createCl100kCounter(ranks);
      counter.count(long);
      counter.count(repeated);
    });
    delete library.encoder;
    return { counts, page, cached, library, mainThread };
  });

  const mib = (n) => `${(n / 1024 / 1024).toFixed(1)} MiB`;
  const ms = (n) => `${n.toFixed(1)} ms`;
  console.log("Streaming 5,000 pieces (canvas with a 2 MB file and 50 text nodes)");
  for (const [name, r] of Object.entries(stream)) {
    console.log(
      `  ${name.padEnd(6)} ${String(r.writes).padStart(4)} writes, ${mib(r.bytes)} in ${ms(r.elapsed)}; ` +
        `limit (one save) ${mib(r.limitBytes)} in ${ms(r.limitTime)}: ${(r.bytes / r.limitBytes).toFixed(2)}x the limit's bytes` +
        (name === "burst" ? " (target <= 3x)" : ` (one piece per timer turn, ${(r.elapsed / 5000).toFixed(1)} ms apart)`),
    );
  }
  console.log(`  without coalescing: 5000 writes, ${mib(5000 * stream.burst.limitBytes)} (5000x)`);
  console.log("Token counts (longest main-thread block)");
  console.log(`  counts: 100,000 chars -> ${tokens.counts.long}, 20,000 "a" -> ${tokens.counts.repeated}`);
  console.log(`  page (worker, first use incl. ranks load): ${ms(tokens.page.longest)} blocked, ${ms(tokens.page.elapsed)} until both counts (target <= 50 ms)`);
  console.log(`  page (cached): ${ms(tokens.cached.longest)} blocked`);
  console.log(`  limit, js-tiktoken on the main thread: build ${ms(tokens.library.build.longest)}, 100,000 chars ${ms(tokens.library.long.longest)}, 5,000 "a" ${ms(tokens.library.repeated5k.longest)}`);
  console.log(`  our merge on the main thread (build + both texts): ${ms(tokens.mainThread.longest)}`);
  console.log(`  ratio page/limit (100,000 chars incl. build): ${(tokens.page.longest / (tokens.library.build.longest + tokens.library.long.longest)).toFixed(3)}`);
} finally {
  await browser.close();
  await server.close();
}
