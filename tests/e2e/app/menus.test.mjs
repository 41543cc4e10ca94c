// A node's menu in the real app: closed, it is its trigger alone; it opens from the keyboard
// with its first item focused, Escape hands focus back to the trigger, and a click opens it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { find, openCanvas } from "./canvas_page.mjs";
import { startDriver } from "./webdriver.mjs";

const TRIGGER = '.react-flow__node[data-id="t"] button[aria-label="Node Options"]';
const textNode = { id: "t", type: "text", position: { x: 200, y: 200 }, data: { id: "t", title: "Text Prompt", text: "" }, style: { width: 384, height: 248 } };
const KEY = { enter: "\uE007", escape: "\uE00C" };

/** A press of `key` on the focused element. */
const press = (app, key) =>
  app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }] });

describe("a node's menu", () => {
  let driver;
  let app;
  before(async () => {
    driver = await startDriver();
    app = await driver.newSession();
    await openCanvas(app, { nodes: [textNode] });
    // The node fitted into the window, clear of the header, as the toolbar's button does it.
    await app.post(`/element/${await find(app, 'button[aria-label="Fit View"]')}/click`);
    // The button's own transition of the visibility it inherits from the node ends late on a busy machine.
    await app.waitFor(`const button = document.querySelector(${JSON.stringify(TRIGGER)});
      const box = button.getBoundingClientRect();
      return box.top > 80 && box.bottom < innerHeight && getComputedStyle(button).visibility === "visible" &&
        new Promise((done) => setTimeout(() => done(true), 900))`);
  });
  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
  });

  const menuShown = `return !!document.querySelector('[role="menu"]')`;

  it("opens from the keyboard with its first item focused, and Escape hands focus back", async () => {
    assert.equal(await app.execute(menuShown), false);
    assert.equal(await app.execute(`return document.querySelector(arguments[0]).getAttribute("aria-expanded")`, TRIGGER), "false");
    await app.execute(`document.querySelector(arguments[0]).focus(); return null`, TRIGGER);
    await press(app, KEY.enter);
    await app.waitFor(menuShown);
    await app.waitFor(`return document.activeElement?.getAttribute("role") === "menuitem"`);
    await press(app, KEY.escape);
    await app.waitFor(`return !document.querySelector('[role="menu"]')`);
    await app.waitFor(`return document.activeElement === document.querySelector(${JSON.stringify(TRIGGER)})`);
  });

  it("opens by a click, and a click on the pane closes it", async () => {
    // Once focus has left it, the closed menu is its trigger alone again: a new button.
    await app.execute(`document.activeElement?.blur(); return null`);
    await app.waitFor(`return getComputedStyle(document.querySelector(${JSON.stringify(TRIGGER)})).visibility === "visible"`);
    await app.post(`/element/${await find(app, TRIGGER)}/click`);
    await app.waitFor(menuShown);
    assert.equal(await app.execute(`return document.querySelector(arguments[0]).getAttribute("data-state")`, TRIGGER), "open");
    // A press on the empty pane at the window's left edge, clear of the node and the toolbars.
    await app.post("/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", x: 30, y: 400, origin: "viewport" },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await app.waitFor(`return !document.querySelector('[role="menu"]')`);
    await app.waitFor(`return document.querySelector(${JSON.stringify(TRIGGER)})?.getAttribute("data-state") === "closed"`);
  });

  it("stays the same button while the toolbar fits the view", async () => {
    // The menu closed by the last test hands its place back to the closed trigger first.
    await app.execute(`document.activeElement?.blur(); return new Promise((done) => setTimeout(() => done(null), 1000))`);
    await app.execute(`window.__menuButtonsRemoved = 0;
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.removedNodes) if (node instanceof Element && (node.matches(arguments[0]) || node.querySelector(arguments[0]))) window.__menuButtonsRemoved++;
      }).observe(document.querySelector(".react-flow__nodes"), { childList: true, subtree: true });
      window.__menuButton = document.querySelector(arguments[1]);
      return null`, 'button[aria-label="Node Options"]', TRIGGER);
    await app.post(`/element/${await find(app, 'button[aria-label="Fit View"]')}/click`);
    await app.execute(`return new Promise((done) => setTimeout(() => done(null), 1000))`);
    assert.equal(await app.execute(`return window.__menuButtonsRemoved`), 0);
    assert.equal(await app.execute(`return window.__menuButton === document.querySelector(arguments[0])`, TRIGGER), true);
  });
});
