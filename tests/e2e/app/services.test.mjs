// The platform services in the real app: the permission check, link clicks, native dialogs
// (answered from a script), the file write and downloads. The test
// build records what would reach the desktop (links handed to the system, dialogs, downloads)
// instead of launching anything.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDriver } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const CTRL = "\uE009";

/** A driver whose app has its own Downloads folder, dialog answers and record. */
async function startApp({ downloadDir } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-services-"));
  const downloads = downloadDir ?? path.join(root, "Downloads");
  fs.mkdirSync(path.join(root, "config"), { recursive: true });
  fs.writeFileSync(path.join(root, "config", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const answers = path.join(root, "answers.json");
  const record = path.join(root, "record.jsonl");
  fs.writeFileSync(answers, "{}");
  fs.writeFileSync(record, "");
  // The app inherits the driver's environment: its XDG_CONFIG_HOME decides the Downloads folder.
  const saved = process.env.XDG_CONFIG_HOME;
  process.env.XDG_CONFIG_HOME = path.join(root, "config");
  const driver = await startDriver();
  if (saved === undefined) delete process.env.XDG_CONFIG_HOME;
  else process.env.XDG_CONFIG_HOME = saved;
  const app = await driver.newSession([`--test-dialog-answers=${answers}`, `--test-record=${record}`]);

  const entries = () =>
    fs.readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  return {
    app,
    root,
    downloads,
    answer: (value) => fs.writeFileSync(answers, JSON.stringify(value)),
    entries,
    clearRecord: () => fs.writeFileSync(record, ""),
    waitForEntry: async (predicate, what) => {
      for (let i = 0; i < 300; i++) {
        const found = entries().find(predicate);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      throw new Error(`the record never showed ${what}: ${JSON.stringify(entries())}`);
    },
    /** A link in the page, found as a WebDriver element. */
    link: async (attributes) => {
      await app.execute(
        `document.getElementById("e2e-link")?.remove();
         const a = document.createElement("a");
         a.id = "e2e-link"; a.textContent = "a link";
         a.style.cssText = "position:fixed;left:40px;top:40px;z-index:99999;font-size:40px;background:#fff";
         for (const [name, value] of Object.entries(arguments[0])) a.setAttribute(name, value);
         document.body.appendChild(a); return null;`,
        attributes,
      );
      const found = await app.post("/element", { using: "css selector", value: "#e2e-link" });
      return { [ELEMENT]: found[ELEMENT] };
    },
    click: (element) => app.post(`/element/${element[ELEMENT]}/click`),
    ctrlClick: (element) =>
      app.post("/actions", {
        actions: [
          { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: CTRL }, { type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: CTRL }] },
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [
              { type: "pause" },
              { type: "pointerMove", origin: element, x: 0, y: 0 },
              { type: "pointerDown", button: 0 },
              { type: "pointerUp", button: 0 },
              { type: "pause" },
            ],
          },
        ],
      }),
    close: async () => {
      await app.close().catch(() => {});
      await driver.close();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Calls a service through the page's bridge; a rejection comes back as { error }. */
function call(app, command, args = {}) {
  return app.run(
    `try { return { value: await window.__ZIRVANTA__.invoke(args[0], args[1]) }; }
     catch (error) { return { error }; }`.replace(/args\[/g, "arguments["),
    command,
    args,
  );
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 400));

describe("platform services in the app", () => {
  let t;
  before(async () => {
    t = await startApp();
  });
  after(async () => {
    await t?.close();
  });

  it("refuses the update check and the confirm question with the ACL text", async () => {
    for (const command of ["plugin:updater|check", "plugin:dialog|confirm"]) {
      const answer = await call(t.app, command);
      assert.deepEqual(answer.value, { error: `Command ${command} not allowed by ACL` });
    }
    const confirmed = await t.app.run(`
      const answer = window.confirm("Delete everything?");
      const isPromise = answer instanceof Promise;
      try { await answer; return [isPromise, "resolved"]; } catch (error) { return [isPromise, error]; }`);
    assert.deepEqual(confirmed.value, [true, "Command plugin:dialog|confirm not allowed by ACL"]);
    assert.equal(t.entries().filter((e) => e.dialog).length, 0, "no question was shown");
  });

  it("refuses file: URLs in the opener and every URL in http fetch", async () => {
    assert.deepEqual((await call(t.app, "plugin:opener|open_url", { url: "file:///etc/passwd" })).value, {
      error: "Not allowed to open url file:///etc/passwd",
    });
    assert.deepEqual((await call(t.app, "plugin:http|fetch", { clientConfig: { method: "GET", url: "http://127.0.0.1:9/" } })).value, {
      error: "url not allowed on the configured scope: http://127.0.0.1:9/",
    });
    assert.deepEqual((await call(t.app, "plugin:fs|read_text_file", { path: "/etc/hostname" })).value, {
      error: "Not allowed to access path /etc/hostname",
    });
    assert.equal(t.entries().filter((e) => e.launch).length, 0);
  });

  it("delivers a page event to every listener", async () => {
    const answer = await t.app.run(`
      const bridge = window.__ZIRVANTA__;
      const seen = [];
      for (const name of ["first", "second"]) {
        const handler = bridge.transformCallback((event) => seen.push([name, event.payload]));
        await bridge.invoke("plugin:event|listen", { event: "e2e-page-event", target: { kind: "Any" }, handler });
      }
      await bridge.invoke("plugin:event|emit", { event: "e2e-page-event", payload: "hello" });
      for (let i = 0; i < 50 && seen.length < 2; i++) await new Promise((r) => setTimeout(r, 20));
      return seen.sort();`);
    assert.deepEqual(answer.value, [["first", "hello"], ["second", "hello"]]);
  });

  it("opens a target=_blank link once through the shell, without navigating", async () => {
    t.clearRecord();
    await t.click(await t.link({ href: "https://example.com/answer?q=1", target: "_blank" }));
    await t.waitForEntry((e) => e.launch, "a launch");
    await settle();
    assert.deepEqual(t.entries().filter((e) => e.launch), [{ launch: "https://example.com/answer?q=1", by: "shell" }]);
    assert.equal(await t.app.url(), "app://localhost/");
  });

  it("opens a Ctrl-clicked link without target=_blank through the opener", async () => {
    t.clearRecord();
    await t.ctrlClick(await t.link({ href: "https://example.com/ctrl" }));
    await t.waitForEntry((e) => e.launch, "a launch");
    await settle();
    assert.deepEqual(t.entries().filter((e) => e.launch), [{ launch: "https://example.com/ctrl", by: "opener" }]);
    assert.equal(await t.app.url(), "app://localhost/");
  });

  it("leaves file: links to the web view, which does not leave the app", async () => {
    t.clearRecord();
    for (const attributes of [{ href: "file:///etc/hostname", target: "_blank" }, { href: "file:///etc/hostname" }]) {
      const element = await t.link(attributes);
      await t.click(element);
      await t.ctrlClick(element);
    }
    await settle();
    assert.deepEqual(t.entries().filter((e) => e.launch), []);
    assert.equal(await t.app.execute("return location.href"), "app://localhost/");
  });

  it("writes exactly the text's bytes to the path the save dialog returned", async () => {
    const target = path.join(t.root, "exports", "My Canvas.plinthar.json");
    fs.mkdirSync(path.dirname(target));
    fs.mkdirSync(t.downloads, { recursive: true });
    t.answer({ save: target });
    const text = JSON.stringify({ version: 1, title: "Grüße — ✓ 🙂", nodes: [], edges: [] }, null, 2);
    const answer = await t.app.run(
      `const bridge = window.__ZIRVANTA__;
       const chosen = await bridge.invoke("plugin:dialog|save", { options: {
         defaultPath: "My Canvas.plinthar.json", filters: [{ name: "Plinthar Canvas", extensions: ["json"] }] } });
       await bridge.invoke("plugin:fs|write_text_file", new TextEncoder().encode(arguments[0]), {
         headers: { path: encodeURIComponent(chosen), options: JSON.stringify({}) } });
       return chosen;`,
      text,
    );
    assert.equal(answer.value, target);
    assert.deepEqual(fs.readFileSync(target), Buffer.from(text, "utf8"));
    const shown = t.entries().find((e) => e.dialog === "save");
    assert.equal(shown.name, "My Canvas.plinthar.json");
    assert.equal(shown.folder, t.downloads, "a bare name is proposed in the Downloads folder");
    assert.deepEqual(shown.filters, [{ name: "Plinthar Canvas", extensions: ["json"] }]);
    assert.equal(shown.overwrite_confirmation, true);

    t.answer({ save: null });
    assert.deepEqual((await call(t.app, "plugin:dialog|save", { options: { defaultPath: "x.json" } })).value, { value: null });
  });

  it("refuses a write to a path that no save dialog returned", async () => {
    const other = path.join(t.root, "not-chosen.json");
    const answer = await t.app.run(
      `try {
         await window.__ZIRVANTA__.invoke("plugin:fs|write_text_file", new TextEncoder().encode("x"), {
           headers: { path: encodeURIComponent(arguments[0]), options: "{}" } });
         return "written";
       } catch (error) { return error; }`,
      other,
    );
    assert.equal(answer.value, `Not allowed to write path ${other}: it was not chosen in a save dialog`);
    assert.equal(fs.existsSync(other), false);
  });

  it("answers the folder picker with the chosen folder, or null when cancelled", async () => {
    const folder = path.join(t.root, "exports");
    fs.mkdirSync(folder, { recursive: true });
    const options = { directory: true, multiple: false, title: "Choose default export folder" };
    t.answer({ open: folder });
    assert.deepEqual((await call(t.app, "plugin:dialog|open", { options })).value, { value: folder });
    const shown = t.entries().filter((e) => e.dialog === "open").at(-1);
    assert.equal(shown.mode, "folder");
    assert.equal(shown.title, "Choose default export folder");
    assert.equal(shown.multiple, false);
    t.answer({ open: null });
    assert.deepEqual((await call(t.app, "plugin:dialog|open", { options: { ...options, defaultPath: folder } })).value, { value: null });
    assert.equal(t.entries().filter((e) => e.dialog === "open").at(-1).folder, folder);
  });

  it("saves a blob download in the Downloads folder without overwriting", async () => {
    const download = (text) =>
      t.app.execute(
        `const url = URL.createObjectURL(new Blob([arguments[0]], { type: "application/json" }));
         const a = document.createElement("a");
         a.href = url; a.download = "canvas.plinthar.json";
         document.body.appendChild(a); a.click(); a.remove();
         setTimeout(() => URL.revokeObjectURL(url), 60000); return null;`,
        text,
      );
    await download("first");
    const first = await t.waitForEntry((e) => e.download === "finished", "a finished download");
    assert.equal(first.path, path.join(t.downloads, "canvas.plinthar.json"));
    t.clearRecord();
    await download("second");
    const second = await t.waitForEntry((e) => e.download === "finished", "a second download");
    assert.equal(second.path, path.join(t.downloads, "canvas (1).plinthar.json"));
    assert.equal(fs.readFileSync(first.path, "utf8"), "first");
    assert.equal(fs.readFileSync(second.path, "utf8"), "second");
    assert.equal(await t.app.url(), "app://localhost/");
  });

  // Last: the message box it opens stays open.
  it("returns from window.alert before its message box closes", async () => {
    t.answer({ message: "keep" });
    t.clearRecord();
    const answer = await t.app.execute(`const result = window.alert("Saved!"); return [result === undefined, "returned"];`);
    assert.deepEqual(answer, [true, "returned"]);
    const shown = await t.waitForEntry((e) => e.dialog === "message", "the message box");
    assert.equal(shown.text, "Saved!");
    await settle();
    assert.equal(t.entries().filter((e) => e["dialog-closed"]).length, 0, "the box is still open");
  });
});

describe("a download that cannot be saved", () => {
  let t;
  before(async () => {
    const blocker = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-blocked-"));
    fs.writeFileSync(path.join(blocker, "file"), "");
    // Downloads "folder" below a regular file: it can never be created.
    t = await startApp({ downloadDir: path.join(blocker, "file", "Downloads") });
    t.blocker = blocker;
  });
  after(async () => {
    await t?.close();
    if (t?.blocker) fs.rmSync(t.blocker, { recursive: true, force: true });
  });

  it("tells the user in a message box when a download fails", async () => {
    await t.app.execute(
      `const url = URL.createObjectURL(new Blob(["x"], { type: "application/json" }));
       const a = document.createElement("a"); a.href = url; a.download = "canvas.plinthar.json";
       document.body.appendChild(a); a.click(); a.remove(); return null;`,
    );
    await t.waitForEntry((e) => e.download === "failed", "a failed download");
    const shown = await t.waitForEntry((e) => e.dialog === "message", "the failure message");
    assert.equal(shown.kind, "error");
    assert.match(shown.text, /^The download could not be saved to /);
  });
});
