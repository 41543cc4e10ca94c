// The real app, driven through WebKitWebDriver: the test build started with its automation
// switch, each driver with its own data folder.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const appBinary = process.env.ZIRVANTA_TEST_APP ?? path.join(repoRoot, "build", "test", "Zirvanta");

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, route, body, signal) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal,
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// A private session bus with an unlocked gnome-keyring-daemon, so the app keeps keys in a real
// Secret Service that lives and ends with the driver.
const IN_PRIVATE_KEYRING = `printf %s keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
gdbus wait --session --timeout 60 org.freedesktop.secrets
exec "$@"`;

/**
 * WebKitGTK 2.50 paints with Skia on worker threads; under Xvfb those run on Mesa's software GL,
 * which now and then crashes in them and takes the web process down mid-test. Tests paint on
 * one thread; benchmarks ask for `defaultPainter` to measure what users get, and retry a round
 * that dies that way (`endedByWebProcessCrash`).
 */
const ONE_PAINTING_THREAD = { WEBKIT_SKIA_GPU_PAINTING_THREADS: "0" };

/** Stores each provider's key (`{ provider: key }`) through the app's own command, as Settings does. */
export async function saveApiKeys(app, keys) {
  for (const [provider, key] of Object.entries(keys)) {
    const saved = await app.run(`return await window.__ZIRVANTA__.invoke("save_api_key", { provider: args[0], key: args[1] })`, provider, key);
    if (saved.error) throw new Error(`save_api_key ${provider}: ${saved.error}`);
  }
}

/**
 * Whether a WebDriver error says the web process went away under the session: in WebDriver's
 * own words, as a script whose result never came back whole, or as a driver that stopped
 * answering (it can go down with the page).
 */
export const endedByWebProcessCrash = (error) => {
  const message = String(error?.message ?? error);
  return /page crash or hang|Could not parse script result/.test(message) || message === "fetch failed";
};

/**
 * Starts WebKitWebDriver with its own XDG folders; `close()` ends it and removes them. With
 * `keyring`, the driver and the apps it starts run inside their own keyring session; `env` is
 * added to the environment the driver and its apps get (a display, a session bus).
 */
export async function startDriver({ keyring = false, env: extra = {}, defaultPainter = false } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-e2e-"));
  const port = await freePort();
  const stderr = [];
  const command = ["WebKitWebDriver", `--port=${port}`, "--replace-on-new-session"];
  const painter = defaultPainter ? {} : ONE_PAINTING_THREAD;
  const env = { ...painter, ...process.env, ...extra, XDG_DATA_HOME: path.join(home, "data"), XDG_CACHE_HOME: path.join(home, "cache") };
  if (keyring) {
    fs.mkdirSync(path.join(home, "run"), { mode: 0o700 });
    Object.assign(env, { HOME: home, XDG_RUNTIME_DIR: path.join(home, "run"), XDG_CONFIG_HOME: path.join(home, "config") });
  }
  const driver = keyring
    ? spawn("dbus-run-session", ["--", "bash", "-c", IN_PRIVATE_KEYRING, "keyring-session", ...command], {
        env,
        stdio: ["ignore", "ignore", "pipe"],
        detached: true,
      })
    : spawn(command[0], command.slice(1), { env, stdio: ["ignore", "ignore", "pipe"] });
  driver.stderr.on("data", (chunk) => stderr.push(chunk.toString()));
  const base = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; attempt++) {
    try {
      await request(base, "GET", "/status");
      break;
    } catch (error) {
      if (attempt > 400) throw new Error(`WebKitWebDriver did not start: ${error}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return {
    home,
    stderr: () => stderr.join(""),
    newSession: (args = []) => newSession(base, args, home),
    close: async () => {
      const exited = new Promise((resolve) => driver.once("exit", resolve));
      // The keyring session's bus, daemon and driver share the process group it was started in.
      if (keyring) process.kill(-driver.pid, "SIGTERM");
      else driver.kill();
      await exited;
      // An app whose session did not end with its window outlives a driver that is killed.
      killApps(home);
      removeFolder(home);
    },
  };
}

/**
 * Removes a temporary folder that an app still shutting down (or its web process) may write to
 * meanwhile: a leftover folder is harmless, a failed clean-up is not a failure.
 */
export function removeFolder(folder) {
  try {
    fs.rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.warn(`could not remove ${folder}: ${error.code ?? error}`);
  }
}

/** The app's processes started by the driver whose folder is `home` (found by its data folder). */
export function appProcessesOf(home) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      if (command[0] !== appBinary) continue;
      const environment = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (environment.includes(`XDG_DATA_HOME=${path.join(home, "data")}`)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours
    }
  }
  return found;
}

function killApps(home) {
  for (const pid of appProcessesOf(home)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
}

// A session starts in seconds, on a loaded machine in well under a minute.
const SESSION_START_MS = 90000;

/**
 * WebKitWebDriver hands the app a port it found free and then connects to it until the app
 * answers there; an app that could not take the port (another process took it meanwhile) or that
 * ended before answering leaves the request unanswered for good. Such a start is ended and made
 * once more; a second one that hangs is a failure.
 */
async function startSession(base, capabilities, home) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await request(base, "POST", "/session", { capabilities }, AbortSignal.timeout(SESSION_START_MS));
    } catch (error) {
      if (error.name !== "TimeoutError" || attempt === 2) throw error;
      console.warn(`the app's session did not start within ${SESSION_START_MS / 1000} s; starting it again`);
      killApps(home);
    }
  }
}

async function newSession(base, args, home) {
  const capabilities = {
    alwaysMatch: {
      browserName: "Zirvanta",
      "webkitgtk:browserOptions": { binary: appBinary, args: ["--automation", ...args] },
    },
  };
  const { sessionId } = await startSession(base, capabilities, home);
  const session = `/session/${sessionId}`;
  const api = {
    get: (route) => request(base, "GET", session + route),
    post: (route, body = {}) => request(base, "POST", session + route, body),
    title: () => api.get("/title"),
    url: () => api.get("/url"),
    rect: () => api.get("/window/rect"),
    navigate: (url) => api.post("/url", { url }),
    execute: (script, ...args) => api.post("/execute/sync", { script, args }),
    /** `script` is an async function body; its resolved value comes back. */
    run: (script, ...args) =>
      api.post("/execute/async", {
        script: `const done = arguments[arguments.length - 1];
                 (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
                   .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
        args,
      }),
    /** Waits until `condition` (a script returning a truth value) holds, and gives that value; the bound only ends a hang. */
    waitFor: async (condition, timeoutMs = 60000) => {
      const start = Date.now();
      for (;;) {
        const value = await api.execute(condition);
        if (value) return value;
        if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for: ${condition}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    /** Closes the window the way the user does, then ends the session. */
    close: async () => {
      await request(base, "DELETE", session + "/window").catch(() => {});
      await request(base, "DELETE", session).catch(() => {});
    },
  };
  await api.waitFor("return document.readyState === 'complete' && !!window.__ZIRVANTA__");
  return api;
}
