// Hostile calls through the real bridge, links and pages that would strand the window, and a web
// process that dies under it. The test build records what would reach the desktop.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { appBinary, startDriver } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function startApp() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-hardening-"));
  const answers = path.join(root, "answers.json");
  const record = path.join(root, "record.jsonl");
  fs.writeFileSync(answers, JSON.stringify({ message: "close" }));
  fs.writeFileSync(record, "");
  const driver = await startDriver();
  const app = await driver.newSession([`--test-dialog-answers=${answers}`, `--test-record=${record}`]);
  const entries = () => fs.readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  return {
    app,
    driver,
    entries,
    answer: (value) => fs.writeFileSync(answers, JSON.stringify(value)),
    clearRecord: () => fs.writeFileSync(record, ""),
    waitForEntry: async (predicate, what) => {
      for (let i = 0; i < 400; i++) {
        const found = entries().find(predicate);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      throw new Error(`the record never showed ${what}: ${JSON.stringify(entries())}`);
    },
    close: async () => {
      await app.close().catch(() => {});
      await driver.close();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Calls through the bridge; a rejection comes back as { error }. */
function call(app, command, args = {}, options = undefined) {
  return app.run(
    `try { return { value: await window.__ZIRVANTA__.invoke(arguments[0], arguments[1], arguments[2] ?? undefined) }; }
     catch (error) { return { error }; }`,
    command,
    args,
    options ?? null,
  );
}

/** The web processes serving the app started with this private data folder. */
function webProcesses(home) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!command.includes("WebKitWebProcess")) continue;
      const environment = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (environment.includes(`XDG_DATA_HOME=${path.join(home, "data")}`)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours
    }
  }
  return found;
}

describe("hostile calls through the bridge", () => {
  let t;
  before(async () => {
    t = await startApp();
  });
  after(async () => {
    await t?.close();
  });

  it("refuses each with a clear text, and the app keeps answering", async () => {
    // The page's own JSON stops near 100,000 levels; 10,000 is far past the app's limit.
    const deep = "[".repeat(10000) + "]".repeat(10000);
    const cases = [
      ["plugin:dialog|open", { options: { directory: 1 } }, "invalid args `options` for command `open`: `directory` must be true or false"],
      ["plugin:dialog|open", { options: { multiple: "yes" } }, "invalid args `options` for command `open`: `multiple` must be true or false"],
      ["plugin:window|monitor_from_point", { x: 1e300, y: 0 }, "invalid args `x` for command `monitor_from_point`: the point is outside any screen"],
      ["plugin:opener|open_url", { url: "ftp://h/?key=secret" }, "Not allowed to open url ftp://h/?key=(hidden)"],
    ];
    for (const [command, args, refusal] of cases) {
      assert.deepEqual((await call(t.app, command, args)).value, { error: refusal }, command);
    }
    // The deep payload is built in the page: the driver's own JSON would not carry it.
    const emitted = await t.app.run(
      `try { await window.__ZIRVANTA__.invoke("plugin:event|emit", { event: "x", payload: JSON.parse(arguments[0]) }); return "resolved"; }
       catch (error) { return error; }`,
      deep,
    );
    assert.equal(emitted.value, "The call's arguments are nested deeper than 128 levels.");
    assert.deepEqual((await call(t.app, "plugin:app|name")).value, { value: "Zirvanta" });
  });

  it("settles calls whose name or path header cannot become text", async () => {
    for (const name of ["stream\u0000text", "plugin:event|emit\u0000", "x\uD800"]) {
      assert.deepEqual((await call(t.app, name)).value, { error: "The call's command name is not valid text." }, JSON.stringify(name));
    }
    const written = await t.app.run(
      `try { await window.__ZIRVANTA__.invoke("plugin:fs|write_text_file", new TextEncoder().encode("x"), { headers: { path: "%FF" } }); return "written"; }
       catch (error) { return error; }`,
    );
    assert.equal(written.value, "invalid args `path` for command `write_text_file`: the path header is not UTF-8 once decoded");
  });

  it("opens a very long link and shows a huge message cut short", async () => {
    t.clearRecord();
    const url = "https://example.com/" + "a".repeat(30000);
    assert.deepEqual((await call(t.app, "plugin:shell|open", { path: url })).value, { value: null });
    assert.equal(t.entries().find((e) => e.launch)?.launch, url);
    const text = "x".repeat(10 * 1024 * 1024);
    const shown = await t.app.run(`await window.__ZIRVANTA__.invoke("plugin:dialog|message", { message: "x".repeat(10 * 1024 * 1024) }); return "closed";`);
    assert.equal(shown.value, "closed");
    const box = t.entries().find((e) => e.dialog === "message");
    assert.ok(box.text.length < 5000 && box.text.endsWith("…") && text.startsWith(box.text.slice(0, -1)), `shown ${box.text.length} characters`);
  });

  it("delivers an event once to a reloaded page, never to the listeners of the page before", async () => {
    const listen = `const bridge = window.__ZIRVANTA__;
      window.__seen = [];
      const handler = bridge.transformCallback((event) => window.__seen.push(event.payload));
      await bridge.invoke("plugin:event|listen", { event: "e2e-reload", target: { kind: "Any" }, handler });
      return handler;`;
    const before = (await t.app.run(listen)).value;
    await t.app.execute("location.reload(); return null");
    await t.app.waitFor("return document.readyState === 'complete' && !!window.__ZIRVANTA__ && window.__seen === undefined");
    const after = (await t.app.run(listen)).value;
    assert.equal(after, before, "the new page's callback has the old one's id");
    await call(t.app, "plugin:event|emit", { event: "e2e-reload", payload: "once" });
    await call(t.app, "plugin:app|name");  // the event's batch leaves before this answer
    assert.deepEqual(await t.app.execute("return window.__seen"), ["once"]);
  });

  it("drops the attachment of a mail address", async () => {
    t.clearRecord();
    assert.deepEqual((await call(t.app, "plugin:opener|open_url", { url: "mailto:a@example.com?subject=Hi&attach=/etc/passwd" })).value, { value: null });
    assert.deepEqual(t.entries().filter((e) => e.launch), [{ launch: "mailto:a@example.com?subject=Hi", by: "opener" }]);
  });

  it("opens nothing for a link clicked by script, and stays on the app for a link to about:blank", async () => {
    t.clearRecord();
    await t.app.execute(`
      for (const [href, target] of [["https://example.com/scripted", "_blank"], ["https://example.com/ctrl", ""]]) {
        const a = document.createElement("a");
        a.href = href; if (target) a.target = target;
        document.body.appendChild(a);
        a.click();
        a.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey: true }));
        a.remove();
      }
      return null;`);
    const a = await t.app.execute(`
      const a = document.createElement("a"); a.id = "e2e-blank"; a.href = "about:blank"; a.textContent = "blank";
      a.style.cssText = "position:fixed;left:40px;top:40px;z-index:99999;font-size:40px;background:#fff";
      document.body.appendChild(a); return null;`);
    assert.equal(a, null);
    const found = await t.app.post("/element", { using: "css selector", value: "#e2e-blank" });
    await t.app.post(`/element/${found[ELEMENT]}/click`);
    await new Promise((resolve) => setTimeout(resolve, 400));
    assert.equal(await t.app.execute("return location.href"), "app://localhost/");
    assert.ok(await t.app.execute("return !!window.__ZIRVANTA__"));
    assert.deepEqual(t.entries().filter((e) => e.launch), []);
  });

  it("leaves the window on the app page, with its bridge, whatever the page navigates to", async () => {
    const targets = [
      ["about:srcdoc", "location.href = arguments[0]"],
      ["blob", `location.href = URL.createObjectURL(new Blob(["<p id=stranded>away</p>"], { type: "text/html" }))`],
      ["data:text/html,<p id=stranded>away</p>", "location.href = arguments[0]"],
      ["about:srcdoc", "location.replace(arguments[0])"],
      ["blob", `location.assign(URL.createObjectURL(new Blob(["<p id=stranded>away</p>"], { type: "text/html" })))`],
    ];
    for (const [target, how] of targets) {
      t.clearRecord();
      await t.app.execute(`window.__stayed = "${target}"; ${how}; return null`, target);
      const refused = await t.waitForEntry((e) => e.navigation === "refused", `the refusal of ${target}`);
      assert.ok(refused.target.startsWith(target), refused.target);
      assert.equal(await t.app.execute("return location.href"), "app://localhost/", `${how} ${target}`);
      assert.equal(await t.app.execute("return window.__stayed ?? null"), target, `${target}: the page was not replaced`);
      assert.ok(await t.app.execute("return !!window.__ZIRVANTA__"), target);
      assert.deepEqual(t.entries().filter((e) => e.launch), []);
    }
  });
});

describe("a web process that dies under the window", () => {
  // Started without the driver: WebDriver ends its session when the page crashes.
  let root;
  let child;
  const record = () => path.join(root, "record.jsonl");
  const entries = () => fs.readFileSync(record(), "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  const waitFor = async (predicate, what) => {
    for (let i = 0; i < 600; i++) {
      if (predicate(entries())) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`the record never showed ${what}: ${JSON.stringify(entries())}`);
  };
  const loads = (list) => list.filter((e) => e.page === "loaded").length;

  before(() => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-restart-"));
    fs.writeFileSync(record(), "");
    fs.writeFileSync(path.join(root, "answers.json"), "{}");
    child = spawn(appBinary, [`--test-record=${record()}`, `--test-dialog-answers=${path.join(root, "answers.json")}`], {
      env: { ...process.env, XDG_DATA_HOME: path.join(root, "data"), XDG_CACHE_HOME: path.join(root, "cache") },
      stdio: "ignore",
    });
  });
  after(async () => {
    if (child && child.exitCode === null) {
      child.kill("SIGTERM");
      await new Promise((resolve) => child.once("exit", resolve));
    }
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  /** Kills the page's web process as a crash would. */
  function crash() {
    const pids = webProcesses(root);
    assert.ok(pids.length > 0, "the app's web process is found");
    for (const pid of pids) process.kill(pid, "SIGKILL");
  }

  it("reloads the page once with a notice, then offers a Reload button instead of looping", async () => {
    await waitFor((list) => loads(list) === 1, "the first page load");
    crash();
    await waitFor((list) => loads(list) === 2, "the page loaded again");
    assert.deepEqual(
      entries().filter((e) => e["web-process"] || e.notice),
      [
        { "web-process": "ended", reloaded: true },
        { notice: "The view stopped unexpectedly and was restarted. Nothing saved was lost.", reload_button: false },
      ],
    );

    // The second notice's Reload button is pressed from the test's script as soon as it shows.
    fs.writeFileSync(path.join(root, "answers.json"), JSON.stringify({ notice: "reload" }));
    crash();
    await waitFor((list) => loads(list) === 3, "the page loaded by the Reload button");
    assert.deepEqual(
      entries().filter((e) => e["web-process"] || e.notice),
      [
        { "web-process": "ended", reloaded: true },
        { notice: "The view stopped unexpectedly and was restarted. Nothing saved was lost.", reload_button: false },
        { "web-process": "ended", reloaded: false },
        { notice: "The view stopped unexpectedly again. Nothing saved was lost. Reload it when you are ready.", reload_button: true },
        { notice: "reload" },
      ],
    );
  });
});
