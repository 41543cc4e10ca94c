// A file dragged from a file manager onto the window, with a real XDND drag: the page gets no
// File, and the shell reads the dropped file for it — that file, once, after that drop.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { appBinary, startDriver } from "./webdriver.mjs";

const dragSource = path.join(path.dirname(appBinary), "tests", "native", "xdnd_source");

/** Drags `file` from a source window right of the app onto the point (x, y) of the screen. */
function dragOnto(file, x, y) {
  return new Promise((resolve, reject) => {
    const child = spawn(dragSource, [pathToFileURL(file).href, "1500", "100", String(x), String(y)], { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`the drag source ended with ${code}: ${stderr}`))));
  });
}

const readDropped = (app) =>
  app.run(`try { return { value: await window.__ZIRVANTA__.invoke("plugin:drop|read_files") }; } catch (error) { return { error }; }`);

describe("a file dropped from the file manager", () => {
  let driver;
  let app;
  let folder;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-drop-"));
    driver = await startDriver();
    app = await driver.newSession();
  });
  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it("is read for the page once, after the drop", async () => {
    const notes = path.join(folder, "notes one.md");
    fs.writeFileSync(notes, "# Dropped ✓\n");
    assert.deepEqual((await readDropped(app)).value, { value: [] }, "nothing before a drop");

    await app.execute(`
      window.__dropped = null;
      document.addEventListener("dragover", (event) => event.preventDefault(), true);
      document.addEventListener("drop", (event) => {
        event.preventDefault();
        const transfer = event.dataTransfer;
        window.__dropped = { types: [...transfer.types], files: transfer.files.length };
      }, true);
      return null`);
    const rect = await app.rect();
    await dragOnto(notes, rect.x + 600, rect.y + 320);
    await app.waitFor("return window.__dropped !== null");
    // What WebKitGTK gives the page: an address type, no File objects.
    const seen = await app.execute("return window.__dropped");
    assert.equal(seen.files, 0);
    assert.ok(seen.types.includes("text/uri-list"), JSON.stringify(seen));

    const [read, ...rest] = (await readDropped(app)).value.value;
    assert.deepEqual(rest, []);
    assert.deepEqual({ ...read, bytes: Buffer.from(read.bytes, "base64").toString("utf8") }, {
      name: "notes one.md",
      type: "text/markdown",
      size: Buffer.byteLength("# Dropped ✓\n"),
      bytes: "# Dropped ✓\n",
    });
    assert.deepEqual((await readDropped(app)).value, { value: [] }, "read once");
    assert.equal(await app.url(), "app://localhost/");
  });

  it("never navigates the window when the page does not take the drop", async () => {
    await app.navigate("app://localhost/");
    await app.waitFor("return document.readyState === 'complete' && !!window.__ZIRVANTA__");
    const file = path.join(folder, "page.html");
    fs.writeFileSync(file, "<p>a local page</p>");
    const rect = await app.rect();
    await dragOnto(file, rect.x + 600, rect.y + 320);
    await new Promise((resolve) => setTimeout(resolve, 400));
    assert.equal(await app.url(), "app://localhost/");
    assert.ok(await app.execute("return !!window.__ZIRVANTA__"));
  });
});
