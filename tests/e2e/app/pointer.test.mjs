// What the canvas shows is what the pointer gets, with real X input in the app and the screen as
// X shows it, in both themes: every edge takes a click along its whole length, drags that wire,
// move or pan select no text, and what stands above the nodes (the toolbar, a dialog's dimming)
// is drawn above them and takes the clicks, also once the wheel has zoomed the view or scrolled
// the texts in nodes (then drawn by WebKit's compositor from layers of their own).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver } from "./webdriver.mjs";
import { edgePoints, find, openCanvas, VIEW_TRANSFORM } from "./canvas_page.mjs";
import { clickSteps, dragSteps, grabPage, grabSettled, keepGrab, pointer, screenOf } from "./pointer.mjs";

const THEMES = ["light", "dark"];
const THEME_KEY = "zirvanta-theme";
const long = Array.from({ length: 30 }, (_, i) => `Line ${i} of a long answer, in words.`).join("\n\n");
const node = (id, type, x, y, width, height, data) => ({ id, type, position: { x, y }, data: { id, ...data }, style: { width, height } });
const chat = (id, x, y) =>
  node(id, "chat", x, y, 384, 397, { title: `Chat ${id}`, model: "gpt-4o-mini", messages: [{ role: "user", content: "A question?" }, { role: "assistant", content: long }] });
/** Two chats at flow (0, 0) and (600, 200), wired, their messages long enough to scroll. */
const WIRED = { nodes: [chat("a", 0, 0), chat("b", 600, 200)], edges: [{ id: "e", source: "a", target: "b", type: "pulse" }] };
/** A text node at flow (0, 0) wired to a file node at (600, 200): the view zooms in on them. */
const SMALL = {
  nodes: [
    node("a", "text", 0, 0, 384, 248, { title: "Text Prompt", text: "" }),
    node("b", "file", 600, 200, 320, 220, { title: "File", label: "" }),
  ],
  edges: [{ id: "e", source: "a", target: "b", type: "pulse" }],
};
/** A canvas of every node kind, their text long enough to scroll. */
const EVERY_KIND = {
  nodes: [
    chat("chat", 0, 0),
    node("text", "text", 460, 0, 384, 248, { title: "Text Prompt", text: long }),
    node("file", "file", 920, 0, 320, 220, { title: "File", label: "" }),
    node("image", "image", 0, 470, 384, 397, { title: "Image Gen", prompt: "", images: [], model: "gemini-2.5-flash-image", status: "error", errorMessage: "The provider refused the prompt." }),
    node("video", "video", 460, 470, 384, 397, { title: "Video Gen", prompt: "", videos: [], model: "veo-2.0-generate-001", status: "idle" }),
  ],
  edges: [
    { id: "e1", source: "text", target: "chat", type: "pulse" },
    { id: "e2", source: "chat", target: "video", type: "pulse" },
  ],
};

const open = (app, flow, theme) => openCanvas(app, { ...flow, items: { [THEME_KEY]: theme } });
/** The page box of the first element `css` matches. */
const boxOf = (app, css) =>
  app.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: box.left, y: box.top, width: box.width, height: box.height }`,
    css,
  );
/** A page point where the pane itself takes the pointer, away from every node, edge and control. */
const emptyPane = (app) =>
  app.execute(`const pane = document.querySelector(".react-flow__pane").getBoundingClientRect();
    for (let y = pane.bottom - 110; y > pane.top + 110; y -= 20) {
      for (let x = pane.left + 20; x < pane.right - 20; x += 20) {
        const near = [[0, 0], [-12, -12], [12, 12], [-12, 12], [12, -12]].every(([dx, dy]) => document.elementFromPoint(x + dx, y + dy)?.classList.contains("react-flow__pane"));
        if (near) return { x, y };
      }
    }
    return null`);
const middle = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
const nodeCss = (id) => `.react-flow__node[data-id="${id}"]`;
/** Waits until nothing but the endless edge pulse still animates. */
const settle = (app) =>
  app.waitFor(`return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)`);

/**
 * Turns the real wheel at each of `targets` (a function giving the page point) by its notches
 * (towards the user when positive), then rests the pointer at `rest`. A text scrolled so scrolls
 * in a compositing layer of its own in WebKitGTK, and what overlaps it above (knobs, buttons, the
 * toolbar) gets layers too: the view is then drawn by the compositor from several layers, as
 * once a user has scrolled a chat.
 */
async function turnWheel(app, at, targets, rest) {
  for (const [target, notches] of targets) {
    pointer("move", ...at(await target(app)), "wait", 200, "wheel", notches, "wait", 400);
  }
  pointer("move", ...at(rest), "wait", 600);
}

/** The middle of what `css` matches, for `turnWheel`. */
const middleOf = (css) => async (app) => middle(await boxOf(app, css));

/**
 * The scrolling texts of the canvas of every node kind and the wheel's turn that scrolls each: a
 * chat's messages (shown from their end) upwards, a text node's text (from its start) down.
 */
const SCROLLING_TEXTS = [
  [`${nodeCss("chat")} [data-testid="chat-messages"]`, -3],
  [`${nodeCss("text")} textarea`, 3],
];
/**
 * Notes in the page each element that scrolls from now on. A chat's messages go back to their end
 * whenever the chat is handed its messages anew, so a scroll is seen as it happens, not by where
 * the text ends up.
 */
const WATCH_SCROLLS = `window.__scrolled = new Set();
  document.addEventListener("scroll", (event) => window.__scrolled.add(event.target), { capture: true });
  return null`;
/** Whether each element `cssList` matches has scrolled since WATCH_SCROLLS. */
const scrolledSince = (app, cssList) => app.execute(`return arguments[0].map((css) => window.__scrolled.has(document.querySelector(css)))`, cssList);

/**
 * Opens the canvas of every node kind with the pointer resting on the empty pane and every
 * animation held still (the edges' pulse too), so that the screen changes only by what the test
 * does; with `scrolled`, its scrolling texts scrolled with the wheel first. `at` gives screen
 * points, `pane` the canvas's box.
 */
async function openStill(app, theme, { scrolled = false } = {}) {
  await open(app, EVERY_KIND, theme);
  await settle(app);
  const at = await screenOf(app);
  const rest = await emptyPane(app);
  pointer("move", ...at(rest), "wait", 300);
  if (scrolled) {
    await app.execute(WATCH_SCROLLS);
    await turnWheel(app, at, SCROLLING_TEXTS.map(([css, notches]) => [middleOf(css), notches]), rest);
    const scrolled = await scrolledSince(app, SCROLLING_TEXTS.map(([css]) => css));
    assert.deepEqual(scrolled, [true, true], `${theme}: the wheel scrolled the chat's messages and the text node's text`);
  }
  await app.execute(`document.getAnimations().forEach((animation) => animation.pause()); return null`);
  return { at, pane: await boxOf(app, ".react-flow__pane"), rest };
}

describe("the pointer on the canvas", () => {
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

  it("selects an edge wherever along its length it is clicked, as stored, once a node is moved, zoomed in and with a chat scrolled", async () => {
    const moves = [
      { what: "as stored", flow: WIRED, by: null },
      { what: "between smaller nodes", flow: SMALL, by: null },
      { what: "once a node is moved", flow: WIRED, by: { x: 90, y: 70 } },
      { what: "once a node is moved above the other", flow: WIRED, by: { x: 60, y: -300 } },
      // The view zooms about the pointer: on the edge's middle, the edge stays in the window.
      { what: "zoomed in with the wheel", flow: WIRED, by: null, wheel: [[async (app) => (await edgePoints(app, "e", [0.5]))[0], -2]] },
      { what: "once the messages of a chat are scrolled with the wheel", flow: WIRED, by: null, wheel: [[middleOf(`${nodeCss("b")} [data-testid="chat-messages"]`), -4]] },
      { what: "zoomed in with Zoom In", flow: WIRED, by: null, press: 'button[aria-label="Zoom In"]' },
    ];
    for (const theme of THEMES) {
      const missed = [];
      for (const { what, flow, by, wheel, press } of moves) {
        await open(app, flow, theme);
        const at = await screenOf(app);
        if (wheel || press) {
          // The cards fade in once measured: the view is zoomed or scrolled at rest.
          await settle(app);
          const zoom = `return ${VIEW_TRANSFORM}[3]`;
          const before = await app.execute(zoom);
          await app.execute(WATCH_SCROLLS);
          const rest = await emptyPane(app);
          if (wheel) await turnWheel(app, at, wheel, rest);
          if (press) pointer(clickSteps(at, middle(await boxOf(app, press))), "move", ...at(rest), "wait", 300);
          const after = await app.execute(zoom);
          const [scrolled] = await scrolledSince(app, [`${nodeCss("b")} [data-testid="chat-messages"]`]);
          assert.ok(after > before * 1.1 || scrolled, `${theme}, ${what}: the view zoomed (from ${before} to ${after}) or the messages scrolled`);
        }
        if (by) {
          const header = await boxOf(app, `${nodeCss("b")} [data-slot="card"] > div:first-child`);
          const from = { x: header.x + 40, y: header.y + header.height / 2 };
          pointer(dragSteps(at, from, { x: from.x + by.x, y: from.y + by.y }));
        }
        const fractions = [0.3, 0.5, 0.7];
        const points = (await edgePoints(app, "e", fractions)).map((point, i) => ({ ...point, fraction: fractions[i] }));
        const pane = await boxOf(app, ".react-flow__pane");
        const empty = await emptyPane(app);
        const isSelected = `document.querySelector('.react-flow__edge[data-id="e"]').classList.contains("selected")`;
        pointer(clickSteps(at, empty));
        for (const point of points) {
          pointer(clickSteps(at, point));
          // The bound is what a loaded machine may take to draw the selection, not a timing.
          if (!(await app.waitFor(`return ${isSelected}`, 5000).catch(() => false))) missed.push(`${what}: ${point.fraction * 100} % at (${point.x}, ${point.y})`);
          pointer(clickSteps(at, empty));
          await app.waitFor(`return !${isSelected}`);
        }
        keepGrab(await grabPage(app, pane), `edge-${what.replace(/ /g, "-")}-${theme}`);
      }
      assert.deepEqual(missed, [], `${theme}: clicks on the edge that did not select it`);
    }
  });

  it("selects no text with a drag from a handle, a node's header or the pane, and text in messages and text boxes as ever", async () => {
    const selection = () => app.execute("const text = getSelection().toString(); getSelection().removeAllRanges(); return text.length");
    const drags = [
      { from: `${nodeCss("a")} .react-flow__handle.source`, to: `${nodeCss("b")} [data-testid="chat-messages"]`, what: "a handle to another node" },
      { from: `${nodeCss("a")} [data-slot="card"] > div:first-child span`, to: `${nodeCss("b")} [data-testid="chat-messages"]`, what: "a node's header" },
      { from: ".react-flow__pane", at: (box) => ({ x: box.x + 20, y: box.y + box.height / 2 }), to: `${nodeCss("b")} [data-testid="chat-messages"]`, what: "the pane" },
    ];
    for (const theme of THEMES) {
      const found = [];
      for (const drag of drags) {
        await open(app, WIRED, theme);
        const at = await screenOf(app);
        // A hand never starts twice on the same pixel.
        for (const nudge of [-3, 0, 3, 6]) {
          const fromBox = await boxOf(app, drag.from);
          const from = drag.at ? drag.at(fromBox) : middle(fromBox);
          const to = middle(await boxOf(app, drag.to));
          pointer(dragSteps(at, { x: from.x + nudge / 3, y: from.y + nudge }, { x: to.x + nudge, y: to.y }));
          const length = await selection();
          if (length > 0) found.push(`${drag.what} (${nudge}): ${length} characters`);
        }
      }
      assert.deepEqual(found, [], `${theme}: drags that selected text`);

      // A drag within a message, or within a prompt's text, selects what it passed.
      await open(app, WIRED, theme);
      const at = await screenOf(app);
      const messages = await boxOf(app, `${nodeCss("b")} [data-testid="chat-messages"]`);
      pointer(dragSteps(at, { x: messages.x + 12, y: messages.y + 20 }, { x: messages.x + messages.width - 30, y: messages.y + 60 }));
      assert.ok((await selection()) > 20, `${theme}: a drag over a message selects its text`);
      // A prompt's box is drawn whole in a chat without messages.
      await open(app, { nodes: [node("p", "chat", 0, 0, 384, 397, { title: "Prompt", messages: [] })] }, theme);
      const prompt = await find(app, `${nodeCss("p")} textarea`);
      await app.post(`/element/${prompt}/value`, { text: "words to select in the prompt" });
      const field = await boxOf(app, `${nodeCss("p")} textarea`);
      pointer(dragSteps(await screenOf(app), { x: field.x + 8, y: field.y + 14 }, { x: field.x + field.width - 20, y: field.y + 14 }));
      const chosen = await app.execute(`const field = document.querySelector(arguments[0]); return [field.value, field.selectionEnd - field.selectionStart]`, `${nodeCss("p")} textarea`);
      assert.ok(chosen[1] > 5, `${theme}: a drag in a prompt selects its text (${JSON.stringify(chosen)})`);
    }
  });

  it("draws the toolbar above a node moved under it, and Add Node takes the click, also once texts are scrolled or from a view where no node lay under it", async () => {
    const scenes = THEMES.flatMap((theme) => [{ theme }, { theme, scrolled: true }, { theme, clear: true }]);
    for (const { theme, scrolled = false, clear = false } of scenes) {
      const scene = `${theme}${scrolled ? ", texts scrolled" : ""}${clear ? ", no node under the toolbar at first" : ""}`;
      const { at, pane, rest } = await openStill(app, theme, { scrolled });
      const underToolbar = () =>
        app.execute(
          `const toolbar = document.querySelector(".react-flow__panel.bottom").getBoundingClientRect();
           return [...document.querySelectorAll(".react-flow__node")].filter((node) => {
             const box = node.getBoundingClientRect();
             return box.left < toolbar.right && box.right > toolbar.left && box.top < toolbar.bottom && box.bottom > toolbar.top;
           }).length`,
        );
      if (clear) {
        // Zoomed out with the toolbar's own button until no node reaches under the toolbar: the
        // toolbar is then drawn with the page, and the drags below are the first to cover it.
        for (let presses = 0; (await underToolbar()) > 0; presses++) {
          assert.ok(presses < 4, `${scene}: Zoom Out cleared the toolbar`);
          pointer(clickSteps(at, middle(await boxOf(app, 'button[aria-label="Zoom Out"]'))), "move", ...at(rest), "wait", 600);
        }
      }
      // The toolbar's pill and button, a few pixels inside their rounded outlines.
      const pill = await boxOf(app, ".react-flow__panel.bottom > div");
      const button = await boxOf(app, ".react-flow__panel.bottom > button");
      const inner = (box) => ({ x: box.x + 14, y: box.y + 10, width: box.width - 28, height: box.height - 20 });
      const shown = async () => [await grabSettled(app, inner(pill)), await grabSettled(app, inner(button))];
      const bare = await shown();

      // Each node with scrolling text, and the video node, dragged by its header under the toolbar.
      for (const [id, offset] of [["video", -60], ["chat", 80], ["text", 200]]) {
        const header = await boxOf(app, `${nodeCss(id)} [data-slot="card"] > div:first-child`);
        const from = { x: header.x + 40, y: header.y + header.height / 2 };
        pointer(dragSteps(at, from, { x: pill.x + pill.width / 2 + offset, y: pill.y - 120 }, 20), "move", ...at(rest), "wait", 600);
      }
      const covered = await underToolbar();
      assert.ok(covered >= 2, `${scene}: nodes lie under the toolbar (${covered})`);

      const drawn = await shown();
      keepGrab(await grabSettled(app, pane), `toolbar-over-nodes-${theme}${scrolled ? "-scrolled" : ""}${clear ? "-clear" : ""}`);
      const differing = drawn.map((grab, i) => grab.rgb.filter((value, j) => Math.abs(value - bare[i].rgb[j]) > 24).length);
      assert.deepEqual(differing, [0, 0], `${scene}: values of the pill and of Add Node drawn otherwise than with nothing under them`);

      const count = () => app.execute(`return document.querySelectorAll(".react-flow__node").length`);
      const nodes = await count();
      pointer(clickSteps(at, middle(button)), "move", ...at(rest));
      await app.waitFor(`return document.querySelectorAll(".react-flow__node").length === ${nodes + 1}`);
      await app.execute(`document.getAnimations().forEach((animation) => animation.play()); return null`);
    }
  });

  it("dims every node under a dialog, also once texts are scrolled", async () => {
    for (const [theme, scrolled] of THEMES.flatMap((theme) => [[theme, false], [theme, true]])) {
      const { at, pane, rest } = await openStill(app, theme, { scrolled });
      const bare = await grabSettled(app, pane);

      pointer(clickSteps(at, middle(await boxOf(app, `${nodeCss("video")} button[aria-label="Node Options"]`))));
      await app.waitFor(`return !!document.querySelector('[role="menuitem"]')`);
      await settle(app);
      const item = await app.execute(
        `const item = [...document.querySelectorAll('[role="menuitem"]')].find((row) => /^Delete/.test(row.textContent.trim()));
         const box = item.getBoundingClientRect();
         return { x: box.left + box.width / 2, y: box.top + box.height / 2 }`,
      );
      pointer(clickSteps(at, item), "move", ...at(rest));
      await app.waitFor(`return !!document.querySelector('[role="dialog"]')`);
      await settle(app);
      const dimmed = await grabSettled(app, pane);
      keepGrab(dimmed, `dialog-${theme}${scrolled ? "-scrolled" : ""}`);

      // Black at half strength over everything but the dialog and its shadow.
      const dialog = await boxOf(app, '[role="dialog"]');
      const clear = [{ left: dialog.x - 40, right: dialog.x + dialog.width + 40, top: dialog.y - 40, bottom: dialog.y + dialog.height + 50 }];
      // Scroll bars come and go with the pointer on their own: their strips are left out.
      clear.push(
        ...(await app.execute(`return [...document.querySelectorAll(".react-flow__node *")]
          .filter((element) => element.scrollHeight > element.clientHeight + 1 && getComputedStyle(element).overflowY !== "hidden")
          .map((element) => element.getBoundingClientRect())
          .map((box) => ({ left: box.right - 16, right: box.right + 2, top: box.top - 2, bottom: box.bottom + 2 }))`)),
      );
      for (const box of clear) Object.assign(box, { left: box.left - pane.x, right: box.right - pane.x, top: box.top - pane.y, bottom: box.bottom - pane.y });
      const bright = [];
      let count = 0;
      for (let y = 0; y < dimmed.height; y++) {
        for (let x = 0; x < dimmed.width; x++) {
          if (clear.some((box) => x > box.left && x < box.right && y > box.top && y < box.bottom)) continue;
          const i = (y * dimmed.width + x) * 3;
          if ([0, 1, 2].some((c) => dimmed.rgb[i + c] > bare.rgb[i + c] * 0.5 + 16)) {
            if (count++ % 200 === 0 && bright.length < 8) bright.push(`(${x}, ${y})`);
          }
        }
      }
      assert.equal(count, 0, `${theme}${scrolled ? ", texts scrolled" : ""}: pixels left undimmed, as at ${bright.join(" ")}`);
      await app.execute(`document.getAnimations().forEach((animation) => animation.play()); return null`);
    }
  });
});
