// The keyboard in the real app: Tab reaches every control a click reaches (the home page's
// canvas cards, a canvas's nodes, the canvas settings' movement choice), the focus is always
// drawn, and the arrow keys move a radio group's choice.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ELEMENT, openCanvas } from "./canvas_page.mjs";
import { startDriver } from "./webdriver.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../build/test-artefacts/keyboard");
/**
 * What the user sees on the X screen. On a loaded machine the window reaches the screen a while
 * after the page's frames: the shot waits a second for it (the shot is for the eye, not a check).
 */
async function shoot(app, name) {
  await app.run(`await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))`);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  execFileSync("import", ["-window", "root", path.join(shots, `${name}.png`)]);
}

const KEY = { tab: "\uE004", enter: "\uE007", down: "\uE015", up: "\uE013" };

async function press(app, key) {
  await app.post("/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }],
  });
}

/** What has the focus: its test id, role, node id, text, and whether a ring or an outline shows it. */
const FOCUSED = `const element = document.activeElement;
  const style = getComputedStyle(element);
  const outlined = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 1;
  const ringed = style.boxShadow !== "none" && style.boxShadow !== "";
  return { testid: element.dataset.testid ?? null, role: element.getAttribute("role"), node: element.dataset.id ?? null,
    text: element.textContent.trim().slice(0, 40), checked: element.getAttribute("aria-checked"),
    visible: element.matches(":focus-visible") && (outlined || ringed) }`;

/** Presses Tab until `wanted` holds for the focused element; every element on the way must show its focus. */
async function tabTo(app, wanted, what, limit = 40) {
  const unseen = [];
  for (let presses = 0; presses < limit; presses++) {
    await press(app, KEY.tab);
    const focused = await app.execute(FOCUSED);
    if (!focused.visible && focused.role !== "dialog") unseen.push(JSON.stringify(focused));
    if (wanted(focused)) return { focused, unseen };
  }
  throw new Error(`Tab never reached ${what} in ${limit} presses`);
}

describe("the keyboard in the app", () => {
  let driver;
  let app;
  before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    driver = await startDriver();
    app = await driver.newSession();
  });
  after(async () => {
    await app?.close();
    await driver?.close();
  });

  for (const theme of ["light", "dark"]) {
    it(`reaches a home canvas card with Tab, shows the focus and opens it with Enter (${theme})`, async () => {
      await openCanvas(app, { nodes: [{ id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "Notes", text: "" }, style: { width: 384, height: 248 } }] });
      await app.execute(`localStorage.setItem("zirvanta-theme", arguments[0]); history.pushState({}, "", "/"); location.reload(); return null`, theme);
      await app.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="canvas-card"]')`);
      const { focused, unseen } = await tabTo(app, (f) => f.testid === "canvas-card", "the canvas card");
      assert.ok(focused.visible, "the focused card shows its focus");
      assert.deepEqual(unseen, [], "every control on the way showed its focus");
      await press(app, KEY.enter);
      await app.waitFor(`return location.pathname === "/canvas" && !!document.querySelector(".react-flow__node")`);
    });

    it(`reaches a node and a file node's drop zone with Tab and draws their focus (${theme})`, async () => {
      await openCanvas(app, {
        nodes: [
          { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "Notes", text: "" }, style: { width: 384, height: 248 } },
          { id: "f", type: "file", position: { x: 460, y: 0 }, data: { id: "f", title: "File", label: "" }, style: { width: 320, height: 220 } },
        ],
        items: { "zirvanta-theme": theme },
      });
      const { focused } = await tabTo(app, (f) => f.node === "t", "the node");
      assert.ok(focused.visible, `the focused node shows a ring: ${JSON.stringify(focused)}`);
      await shoot(app, `node-focus-${theme}`);
      const zone = await tabTo(app, (f) => f.testid === "file-drop-zone", "the file drop zone");
      assert.ok(zone.focused.visible, `the focused drop zone shows a ring: ${JSON.stringify(zone.focused)}`);
      assert.equal(zone.focused.role, "button");
    });
  }

  it("takes the canvas settings' movement choice with Tab and moves it with the arrow keys", async () => {
    await openCanvas(app, { nodes: [{ id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "Notes", text: "" }, style: { width: 384, height: 248 } }] });
    const settings = await app.post("/element", { using: "css selector", value: '.react-flow__panel button[aria-label="Settings"]' });
    await app.post(`/element/${settings[ELEMENT]}/click`);
    await app.waitFor(`return !!document.querySelector('[role="dialog"] [role="radiogroup"], [role="dialog"] [role="radio"]')`);
    const { focused } = await tabTo(app, (f) => f.role === "radio", "a movement choice", 10);
    assert.equal(focused.checked, "true", "Tab lands on the chosen one");
    // The card eases into its focus ring, a two-pixel one in the accent colour.
    await app.waitFor(`return /rgb\\(124, 58, 237\\) 0px 0px 0px 2px/.test(getComputedStyle(document.activeElement).boxShadow)`, 10000);
    await shoot(app, "movement-choice-focus");
    assert.ok(focused.visible, "the focused choice shows its focus");
    const first = focused.text;
    await press(app, KEY.down);
    const moved = await app.execute(FOCUSED);
    assert.equal(moved.role, "radio");
    assert.notEqual(moved.text, first, "the arrow moved the focus to the other choice");
    assert.equal(moved.checked, "true", "and chose it");
    const checked = await app.execute(`return [...document.querySelectorAll('[role="radio"]')].filter((radio) => radio.getAttribute("aria-checked") === "true").length`);
    assert.equal(checked, 1);
    await press(app, KEY.up);
    assert.equal((await app.execute(FOCUSED)).text, first, "the other arrow moves it back");
    // "Go to settings" is a control too: Tab reaches it.
    await tabTo(app, (f) => f.text === "Go to settings", '"Go to settings"', 10);
  });
});
