// The embedded page in the real app: files answered as themselves or not at all, and the token
// ranks, embedded once, loaded by the counting worker and by the page's own fallback.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { storeCanvas } from "./canvas_page.mjs";
import { startDriver } from "./webdriver.mjs";

const textNode = (text) => ({ id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "Text Prompt", text }, style: { width: 384, height: 248 } });

// The token badge is the popover's trigger in the node's header.
const BADGE = `document.querySelector('.react-flow__node[data-id="t"] [data-slot=popover-trigger]')`;

describe("the embedded page's files", () => {
  let driver;
  let app;
  before(async () => {
    driver = await startDriver();
    app = await driver.newSession();
  });
  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
  });

  it("answers a file as itself, a missing file with 404, and a route with the start page", async () => {
    const { value } = await app.run(`
      const answer = async (path) => {
        const response = await fetch(path);
        return { status: response.status, type: response.headers.get("content-type"), start: (await response.text()).startsWith("<!doctype html>") };
      };
      const result = {};
      for (const path of ["/dots.svg", "/missing.svg", "/assets/gone-1234.js", "/settings", "/index.html"]) result[path] = await answer(path);
      return result;`);
    assert.deepEqual(value["/dots.svg"], { status: 200, type: "image/svg+xml", start: false });
    assert.equal(value["/missing.svg"].status, 404);
    assert.equal(value["/missing.svg"].start, false);
    assert.equal(value["/assets/gone-1234.js"].status, 404);
    assert.deepEqual(value["/settings"], { status: 200, type: "text/html; charset=utf-8", start: true });
    assert.deepEqual(value["/index.html"], { status: 200, type: "text/html; charset=utf-8", start: true });
  });

  it("draws the home page's dotted background from /dots.svg", async () => {
    await app.navigate("app://localhost/");
    await app.waitFor("return !!document.querySelector(\"[class*='dots.svg']\")");
    const { value } = await app.run(`
      const layer = document.querySelector("[class*='dots.svg']");
      const url = /url\\("?([^")]+)"?\\)/.exec(getComputedStyle(layer).backgroundImage)[1];
      const image = new Image();
      const size = await new Promise((resolve) => {
        image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
        image.onerror = () => resolve(null);
        image.src = url;
      });
      return { url, size };`);
    assert.equal(value.url, "app://localhost/dots.svg");
    assert.deepEqual(value.size, [20, 20]);
  });

  /** Stores a canvas of one text node, shows the home page, runs `setup` there, then opens the canvas from its card. */
  async function openFromHome(text, setup) {
    await storeCanvas(app, { nodes: [textNode(text)] });
    await app.execute(`history.pushState({}, "", "/"); location.reload(); return null`);
    await app.waitFor(`return document.readyState === "complete" && [...document.querySelectorAll("h3")].some((heading) => heading.textContent === "Canvas")`);
    // The worker is made at the first count, which the canvas asks for once it is opened.
    await app.execute(setup);
    await app.execute(`[...document.querySelectorAll("h3")].find((heading) => heading.textContent === "Canvas").click(); return null`);
  }

  it("counts a text node's tokens in the worker", async () => {
    await openFromHome(
      "hello world",
      `const Real = window.Worker;
       window.workerReplies = 0;
       window.Worker = class extends Real {
         constructor(...args) {
           super(...args);
           this.addEventListener("message", () => window.workerReplies++);
         }
       };
       return null`,
    );
    await app.waitFor(`return ${BADGE}?.textContent === "2"`);
    assert.ok((await app.execute("return window.workerReplies")) >= 1);
  });

  it("counts them on the page's own thread when no worker can start", async () => {
    await openFromHome(
      "hello world again",
      `window.workerTries = 0;
       window.Worker = class {
         constructor() {
           window.workerTries++;
           throw new Error("no workers here");
         }
       };
       return null`,
    );
    await app.waitFor(`return ${BADGE}?.textContent === "3"`);
    assert.equal(await app.execute("return window.workerTries"), 1);
  });
});
