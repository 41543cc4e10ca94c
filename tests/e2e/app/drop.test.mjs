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
import { CANVAS, openCanvas } from "./canvas_page.mjs";

const CANVAS_KEY = `flow-data-${CANVAS}`;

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

  describe("onto a file node", () => {
    const fileNode = { id: "f", type: "file", position: { x: 0, y: 0 }, data: { id: "f", title: "File", label: "" }, style: { width: 320, height: 220 } };
    /** The screen point at the middle of the first element matching `css`. */
    const screenPointOf = async (css) => {
      const rect = await app.rect();
      const box = await app.execute(
        `const box = document.querySelector(arguments[0]).getBoundingClientRect();
         return { x: box.left + box.width / 2, y: box.top + box.height / 2, chrome: window.outerHeight - window.innerHeight }`,
        css,
      );
      return { x: Math.round(rect.x + box.x), y: Math.round(rect.y + box.chrome + box.y) };
    };
    const storedFile = async () => JSON.parse(await app.execute("return localStorage.getItem(arguments[0])", CANVAS_KEY)).nodes[0].data.file ?? null;

    it("attaches the dropped file as picking it does; one over the limit is refused", async () => {
      const cases = [
        { name: "notes.md", bytes: Buffer.from("# Dropped on the node\n"), attached: true },
        { name: "big.txt", bytes: Buffer.alloc(6 * 1024 * 1024, 65), error: "File too large (max 5 MB). Got 6.0 MB." },
      ];
      for (const { name, bytes, attached, error } of cases) {
        await openCanvas(app, { nodes: [fileNode] });
        const file = path.join(folder, name);
        fs.writeFileSync(file, bytes);
        const point = await screenPointOf('[data-testid="file-drop-zone"]');
        await dragOnto(file, point.x, point.y);
        if (attached) {
          await app.waitFor(`return JSON.parse(localStorage.getItem(${JSON.stringify(CANVAS_KEY)})).nodes[0].data.file !== undefined`);
          const stored = await storedFile();
          assert.equal(stored.name, name);
          assert.equal(stored.sizeBytes, bytes.length);
          assert.equal(Buffer.from(stored.dataUri.split(",")[1], "base64").toString(), bytes.toString());
          assert.match(await app.execute(`return document.querySelector('.react-flow__node[data-id="f"]').textContent`), new RegExp(name));
        } else {
          await app.waitFor(`return document.querySelector('.react-flow__node[data-id="f"]').textContent.includes(${JSON.stringify(error)})`);
          assert.equal(await storedFile(), null, name);
        }
        assert.equal(await app.url(), "app://localhost/canvas");
      }
    });

    it("attaches nothing when the file is dropped on the canvas beside the node", async () => {
      await openCanvas(app, { nodes: [fileNode] });
      const file = path.join(folder, "beside.md");
      fs.writeFileSync(file, "beside");
      const zone = await screenPointOf('[data-testid="file-drop-zone"]');
      await dragOnto(file, zone.x + 500, zone.y + 200);
      await new Promise((resolve) => setTimeout(resolve, 400));
      assert.equal(await storedFile(), null);
      assert.equal(await app.url(), "app://localhost/canvas");
    });
  });
});
