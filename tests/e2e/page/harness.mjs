// Page journeys: the built page (dist/) served from loopback and driven in Debian's Chromium
// with a fake desktop bridge, so no native code is needed.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const distDir = path.join(repoRoot, "dist");
export const artefactDir = path.join(repoRoot, "build", "test-artefacts");

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".ttf": "font/ttf",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".txt": "text/plain; charset=utf-8",
};

/** Serves dist/ (or extra in-memory pages) with the app's fallback: path, path + ".html", "/index.html". */
export async function serveDist(extraPages = {}) {
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://x").pathname);
    if (extraPages[urlPath] !== undefined) {
      response.writeHead(200, { "Content-Type": CONTENT_TYPES[path.extname(urlPath)] ?? "text/html; charset=utf-8" });
      response.end(extraPages[urlPath]);
      return;
    }
    const candidates = [urlPath, urlPath + ".html", "/index.html"];
    for (const candidate of candidates) {
      const file = path.join(distDir, path.normalize(candidate));
      if (file.startsWith(distDir) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        response.writeHead(200, { "Content-Type": CONTENT_TYPES[path.extname(file)] ?? "application/octet-stream" });
        fs.createReadStream(file).pipe(response);
        return;
      }
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** `extraArgs`: further Chromium switches (the benchmarks lift the frame-rate cap). */
export async function launchBrowser(extraArgs = []) {
  // Playwright gives every launch a fresh, empty profile of its own.
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      ...extraArgs,
    ],
  });
  return { browser, close: () => browser.close() };
}

/**
 * The hooks every journey file needs: dist/ served and one Chromium for the whole file. The
 * returned object's `server` and `browser` are set once the file's tests run.
 */
export function servedBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await serveDist();
    ({ browser: shared.browser } = await launchBrowser());
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

/**
 * A stand-in for the desktop bridge. `answers` maps a command name to a page-side function
 * (args) => value; a thrown value becomes the rejection. Every call is recorded in
 * window.__fakeBridgeCalls, and window.__fakeBridgeEmit(event, payload) raises an event.
 */
export function fakeBridgeScript(answers = {}) {
  const table = Object.entries(answers)
    .map(([name, fn]) => `${JSON.stringify(name)}: ${fn.toString()}`)
    .join(",\n");
  return `(() => {
    const answers = {${table}};
    const calls = [];
    const callbacks = new Map();
    const listeners = new Map();
    let nextId = 1;
    window.__fakeBridgeCalls = calls;
    window.__fakeBridgeEmit = (event, payload) => {
      for (const [handler, listener] of listeners) if (listener.event === event) {
        const cb = callbacks.get(handler); if (cb) cb({ event, id: listener.id, payload });
      }
    };
    const invoke = async (cmd, args = {}, options) => {
      calls.push({ cmd, args: args instanceof Uint8Array ? Array.from(args) : args, options });
      if (cmd === "plugin:event|listen") { const id = nextId++; listeners.set(args.handler, { event: args.event, id }); return id; }
      if (cmd === "plugin:event|unlisten") return null;
      const answer = answers[cmd];
      if (!answer) throw "Command " + cmd + " not found";
      return answer(args, options);
    };
    window.__ZIRVANTA__ = Object.freeze({
      invoke,
      transformCallback: (cb) => { const id = nextId++; callbacks.set(id, cb); return id; },
      unregisterCallback: (id) => { callbacks.delete(id); listeners.delete(id); },
      deliver: () => {},
    });
  })();`;
}
