// The canvas in the real app: a file that local storage has no room for, and a canvas kept
// across a restart (the same driver, so the same data folder).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { startDriver } from "./webdriver.mjs";
import { CANVAS, ELEMENT, VIEW_TRANSFORM, edgePoints, find, openCanvas, showCanvas } from "./canvas_page.mjs";

const KEY = `flow-data-${CANVAS}`;

const KIB = 1024;

const textNode = { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "Text Prompt", text: "" }, style: { width: 384, height: 248 } };
const fileNode = { id: "f", type: "file", position: { x: 600, y: 0 }, data: { id: "f", title: "File", label: "" }, style: { width: 320, height: 220 } };

/** Chooses a file of `size` bytes in the file node's picker, as the file dialog would. */
function pickFile(app, name, size) {
  return app.execute(
    `const transfer = new DataTransfer();
     transfer.items.add(new File([new Uint8Array(arguments[1]).fill(65)], arguments[0], { type: "text/plain" }));
     const input = document.getElementById("file-input-f");
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     return null`,
    name, size,
  );
}

const fileNodeText = (app) => app.execute(`return document.querySelector('.react-flow__node[data-id="f"]').textContent`);

/** Every stored key with its value; the filler only by its length. */
const storageSnapshot = (app) =>
  app.execute(`return Object.fromEntries(Object.keys(localStorage).sort().map((key) =>
    [key, key === "filler" ? localStorage.getItem(key).length : localStorage.getItem(key)]))`);

/** A click of the mouse at a viewport point, as WebKit gets it from the pointer. */
const clickAt = (app, { x, y }) =>
  app.post("/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: "viewport", x, y },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });

/** Opens the pane menu as a right-click at a viewport point does, once its opening animation has run. */
async function openPaneMenu(app, { x, y }) {
  await app.execute(
    `document.querySelector(".react-flow__pane").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: arguments[0], clientY: arguments[1] }));
     return null`,
    x, y,
  );
  await app.waitFor(`const menu = document.querySelector('[role="menu"]');
    return !!menu && menu.getAnimations().every((animation) => animation.playState === "finished")`);
}

/** Chooses the pane menu's entry `label`. */
async function choosePaneMenu(app, label) {
  await openPaneMenu(app, { x: 40, y: 40 });
  const item = await app.post("/element", { using: "xpath", value: `//button[normalize-space()='${label}']` });
  await app.post(`/element/${item[ELEMENT]}/click`);
}

describe("the canvas in the app", () => {
  let driver;
  before(async () => {
    driver = await startDriver();
  });
  after(async () => {
    await driver?.close();
  });

  it("refuses a file that local storage has no room for, on the node, and changes nothing else", async () => {
    const app = await driver.newSession();
    try {
      await openCanvas(app, { nodes: [fileNode], edges: [] });
      // Leave 600 KiB: a 600 KiB file needs 800 KiB once encoded, a 400 KiB one about 540 KiB.
      await app.execute(
        `let used = 0;
         for (const key of Object.keys(localStorage)) used += key.length + localStorage.getItem(key).length;
         localStorage.setItem("filler", "x".repeat(5 * 1024 * 1024 - used - "filler".length - arguments[0]));
         return null`,
        600 * KIB,
      );
      const before = await storageSnapshot(app);

      await pickFile(app, "big.txt", 600 * KIB);
      await app.waitFor(`return document.querySelector('.react-flow__node[data-id="f"]').textContent.includes("Local storage is full")`);
      const text = await fileNodeText(app);
      assert.match(text, /Local storage is full: .* only \d+(\.\d)? KB is left for it/);
      assert.match(text, /Drop a file or click to browse/);
      assert.deepEqual(await storageSnapshot(app), before);

      await pickFile(app, "small.txt", 400 * KIB);
      await app.waitFor(`return document.querySelector('.react-flow__node[data-id="f"]').textContent.includes("text/plain · 400.0 KB")`);
      const { nodes } = JSON.parse(await app.execute("return localStorage.getItem(arguments[0])", KEY));
      assert.deepEqual([nodes.length, nodes[0].data.title, nodes[0].data.file.sizeBytes], [1, "small.txt", 400 * KIB]);
      assert.equal(await app.execute(`return document.querySelector('[data-slot="storage-warning"]')`), null);
    } finally {
      await app.close();
    }
  });

  it("selects an edge far from the canvas origin wherever it is clicked, and deletes it", async () => {
    const app = await driver.newSession();
    try {
      const far = (node, x, y) => ({ ...node, position: { x, y } });
      await openCanvas(app, { nodes: [far(textNode, 3000, 2000), far(fileNode, 4200, 2600)], edges: [{ id: "e", source: "t", target: "f", type: "pulse" }] });
      // Drawn once the handles are measured, and placed once the view is fitted to the nodes.
      await app.waitFor(`return document.querySelectorAll(".react-flow__edge").length > 0
        && document.querySelector(".react-flow__viewport").style.transform !== "translate(0px, 0px) scale(1)"`);
      const points = await edgePoints(app, "e", [0.2, 0.5, 0.8]);
      const pane = await app.execute(`const box = document.querySelector(".react-flow__pane").getBoundingClientRect();
        return { x: Math.round(box.left + 20), y: Math.round(box.bottom - 20) }`);
      for (const point of points) {
        await clickAt(app, point);
        await app.waitFor(`return document.querySelector('.react-flow__edge[data-id="e"]').classList.contains("selected")`);
        await clickAt(app, pane);
        await app.waitFor(`return !document.querySelector('.react-flow__edge[data-id="e"]').classList.contains("selected")`);
      }
      await clickAt(app, points[1]);
      await app.waitFor(`return document.querySelector('.react-flow__edge[data-id="e"]').classList.contains("selected")`);
      await app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE003" }, { type: "keyUp", value: "\uE003" }] }] });
      await app.waitFor(`return JSON.parse(localStorage.getItem(${JSON.stringify(KEY)})).edges.length === 0`);
    } finally {
      await app.close();
    }
  });

  it("keeps the pane menu inside the window wherever the pane is right-clicked", async () => {
    const app = await driver.newSession();
    try {
      await openCanvas(app, { nodes: [textNode], edges: [] });
      const size = await app.execute("return { width: innerWidth, height: innerHeight }");
      for (const point of [{ x: size.width - 10, y: size.height - 10 }, { x: 10, y: 10 }, { x: size.width - 30, y: 20 }]) {
        await openPaneMenu(app, point);
        // The menu is placed after its first layout and grows in: it is measured, in the same
        // look, once it is inside the window at its full size (Radix starts the growth only after
        // placing it, so a later look may catch it shrunk again; a drawn size equal to the laid
        // out one says no growth is under way, started or not).
        const box = await app.waitFor(`const menu = document.querySelector('[role="menu"]');
          const rect = menu.getBoundingClientRect();
          const grown = document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity) &&
            Math.abs(rect.width - menu.offsetWidth) < 1 && Math.abs(rect.height - menu.offsetHeight) < 1;
          return grown && rect.top >= 0 && rect.left >= 0 && rect.bottom <= innerHeight && rect.right <= innerWidth &&
            { top: rect.top, left: rect.left, bottom: rect.bottom, right: rect.right, scrolls: menu.scrollHeight > menu.clientHeight }`);
        assert.ok(box.top >= 0 && box.left >= 0 && box.bottom <= size.height && box.right <= size.width, `${JSON.stringify(point)}: ${JSON.stringify(box)}`);
        // Taller than the window: all of it is reached by scrolling.
        assert.equal(box.scrolls, box.bottom - box.top < 560, `${JSON.stringify(point)}: ${JSON.stringify(box)}`);
        await app.execute(`document.querySelector(".react-flow__pane").click(); return null`);
        await app.waitFor(`return !document.querySelector('[role="menu"]')`);
      }
    } finally {
      await app.close();
    }
  });

  // Within a pixel: at the canvas zoom the card's and the node's edges round apart.
  const assertFits = (card, box, id) =>
    assert.ok(Math.abs(card[0] - box[0]) <= 1 && Math.abs(card[1] - box[1]) <= 1, `${id}: card ${card} in box ${box}`);

  it("fits a minimized text node's card in its box", async () => {
    const app = await driver.newSession();
    try {
      await openCanvas(app, { nodes: [textNode, fileNode], edges: [] });
      await choosePaneMenu(app, "Minimize All Nodes");
      const fit = () =>
        app.execute(`return ["t", "f"].map((id) => {
          const node = document.querySelector('.react-flow__node[data-id="' + id + '"]');
          const card = node.querySelector("[data-slot=card]").getBoundingClientRect();
          const box = node.getBoundingClientRect();
          return { id, box: [Math.round(box.width), Math.round(box.height)], card: [Math.round(card.width), Math.round(card.height)] };
        })`);
      // The card's minimum size shrinks through a transition: wait until every card has come to
      // fit its box (a card that never does fails the wait), then show the sizes.
      const settled = () =>
        app.waitFor(`return ["t", "f"].every((id) => {
          const node = document.querySelector('.react-flow__node[data-id="' + id + '"]');
          const card = node.querySelector("[data-slot=card]").getBoundingClientRect();
          const box = node.getBoundingClientRect();
          return Math.abs(card.width - box.width) <= 1 && Math.abs(card.height - box.height) <= 1;
        })`);
      await app.waitFor(`return JSON.parse(localStorage.getItem(${JSON.stringify(KEY)})).nodes[0].style.width === 320`);
      await settled();
      for (const { id, box, card } of await fit()) assertFits(card, box, id);
      // Reopened, it keeps the minimized size.
      await showCanvas(app);
      await settled();
      const { nodes } = JSON.parse(await app.execute("return localStorage.getItem(arguments[0])", KEY));
      assert.deepEqual(nodes.find((node) => node.id === "t").style, { width: 320, height: 160 });
      for (const { id, box, card } of await fit()) assertFits(card, box, id);
    } finally {
      await app.close();
    }
  });

  it("draws a stored canvas from a hostile file without contacting any host, each node in its own box", async () => {
    const requests = [];
    const beacon = http.createServer((request, response) => {
      requests.push(request.url);
      response.end();
    });
    await new Promise((resolve) => beacon.listen(0, "127.0.0.1", resolve));
    const url = `http://127.0.0.1:${beacon.address().port}`;
    const app = await driver.newSession();
    try {
      const hostile = {
        ...fileNode,
        style: { width: 320, height: 220, backgroundImage: `url(${url}/style.gif)` },
        domAttributes: { style: `background: url(${url}/attr.gif)` },
        data: { id: "f", title: { not: "a text" }, label: "", _savedStyle: { background: `url(${url}/saved.gif)` } },
      };
      await openCanvas(app, { nodes: [textNode, hostile], edges: [{ id: "e", source: "t", target: "f", type: "pulse", style: { stroke: `url(${url}/edge.svg#p)` } }] });
      await app.waitFor("return document.querySelectorAll('.react-flow__edge').length > 0");
      const shown = await app.execute(`return [...document.querySelectorAll(".react-flow__node")].map((node) => node.textContent.slice(0, 20))`);
      assert.equal(shown.length, 2);
      assert.match(shown[1], /^File/);
      // Minimize and Maximize All apply what a node saved: nothing from the file comes along.
      await choosePaneMenu(app, "Maximize All Nodes");
      await app.run("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));");
      const backgrounds = await app.execute(`return [...document.querySelectorAll(".react-flow__node, .react-flow__node *")].map((element) => getComputedStyle(element).backgroundImage).filter((image) => image.includes("url("))`);
      assert.deepEqual(backgrounds, []);
      assert.deepEqual(requests, []);
    } finally {
      await app.close();
      beacon.close();
    }
  });

  it("runs the edges' pulse and rests it while a node is dragged, while a node's text box has the focus and once nobody touches the window", async () => {
    const app = await driver.newSession();
    try {
      await openCanvas(app, { nodes: [textNode, fileNode], edges: [{ id: "e", source: "t", target: "f", type: "pulse" }] });
      await app.waitFor("return !!document.querySelector('.react-flow__edge .pulse-edge')");
      const pulse = (state) =>
        app.waitFor(`const dash = getComputedStyle(document.querySelector(".react-flow__edge .pulse-edge"));
          return dash.animationName === "pulse-flow" && dash.animationPlayState === "${state}"`);
      const pointer = (actions) => app.post("/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
      // Real pointer input over the empty pane: the user is at the window.
      const wake = () => pointer([{ type: "pointerMove", origin: "viewport", x: 20, y: 300 }, { type: "pointerMove", origin: "viewport", x: 24, y: 304 }]);
      await wake();
      await pulse("running");
      // The pointer takes the text node by its header and moves it, the button still held.
      const grip = await app.execute(`const box = document.querySelector('.react-flow__node[data-id="t"] [data-slot=card] > div').getBoundingClientRect();
        return { x: Math.round(box.left + box.width / 3), y: Math.round(box.top + box.height / 2) }`);
      await pointer([
        { type: "pointerMove", origin: "viewport", ...grip },
        { type: "pointerDown", button: 0 },
        ...[10, 20, 30, 40].map((step) => ({ type: "pointerMove", origin: "viewport", x: grip.x + step, y: grip.y + step })),
      ]);
      await app.waitFor(`return document.querySelector('.react-flow__node[data-id="t"]').classList.contains("dragging")`);
      await pulse("paused");
      await pointer([{ type: "pointerUp", button: 0 }]);
      await pulse("running");
      const { nodes } = JSON.parse(await app.execute("return localStorage.getItem(arguments[0])", KEY));
      assert.ok(nodes.find((node) => node.id === "t").position.x > 0, "the node was moved");

      const area = await app.post("/element", { using: "css selector", value: '.react-flow__node[data-id="t"] textarea' });
      await app.post(`/element/${area[ELEMENT]}/click`);
      await pulse("paused");
      await app.post(`/element/${area[ELEMENT]}/value`, { text: "typed" });
      await app.execute(`document.activeElement.blur(); return null`);
      await wake();
      await pulse("running");

      // Ten seconds without input rest it; the next pointer move runs it again.
      await pulse("paused");
      assert.equal(await app.execute(`return !!document.querySelector(".pulse-paused")`), true, "rested by the time without input, not by a focus or a drag");
      await wake();
      await pulse("running");
    } finally {
      await app.close();
    }
  });

  it("leaves out a node's pictures and header menus only while the canvas is zoomed out below a fifth", async () => {
    const app = await driver.newSession();
    try {
      // So far apart that the fitted view is at the least zoom, a tenth.
      const far = { ...fileNode, position: { x: 20000, y: 10000 } };
      const text = { ...textNode, data: { ...textNode.data, text: "Plan the week" } };
      await openCanvas(app, { nodes: [text, far], edges: [{ id: "e", source: "t", target: "f", type: "pulse" }] });
      // The badge's place in its node, in the node's own pixels: it must not move with the zoom.
      const look = () =>
        app.execute(`const pictures = [...document.querySelectorAll(".react-flow__node svg")];
          const zoom = ${VIEW_TRANSFORM}[3];
          const node = document.querySelector('.react-flow__node[data-id="t"]').getBoundingClientRect();
          const badge = document.querySelector('.react-flow__node[data-id="t"] :is([data-slot="badge"], [data-slot="popover-trigger"])');
          const box = badge.getBoundingClientRect();
          return {
            zoom,
            pictures: [...new Set(pictures.map((svg) => getComputedStyle(svg).visibility))],
            count: pictures.length,
            menus: document.querySelectorAll('.react-flow__node button[aria-label="Node Options"]').length,
            handles: document.querySelectorAll(".react-flow__node .react-flow__handle").length,
            badge: [box.left - node.left, box.top - node.top, box.width, box.height].map((v) => Math.round(v / zoom)),
            tokens: badge.textContent,
            title: getComputedStyle(document.querySelector(".react-flow__node .truncate")).visibility,
          }`);
      const zoomed = async (label, test) => {
        const button = await find(app, `button[aria-label="${label}"]`);
        for (let click = 0; click < 10 && !test((await look()).zoom); click++) await app.post(`/element/${button}/click`);
        return look();
      };
      await app.waitFor(`return document.querySelector(".react-flow__viewport").style.transform !== "translate(0px, 0px) scale(1)"`);
      await app.waitFor(`return document.querySelector('.react-flow__node[data-id="t"] :is([data-slot="badge"], [data-slot="popover-trigger"])').textContent !== "0"`);
      const out = await look();
      assert.ok(out.zoom < 0.2, `fitted at ${out.zoom}`);
      // Header icons and the drop zone's outline and icon, hidden; knobs and menus left out; the
      // title and the count stay.
      assert.ok(out.count >= 3, `${out.count} pictures`);
      assert.deepEqual([out.pictures, out.menus, out.title], [["hidden"], 0, "visible"]);

      const drawn = await zoomed("Zoom In", (zoom) => zoom >= 0.2);
      assert.ok(drawn.zoom >= 0.2 && drawn.zoom < 0.25, `zoomed in to ${drawn.zoom}`);
      assert.deepEqual([drawn.pictures, drawn.menus, drawn.tokens], [["visible"], 2, out.tokens]);
      // A menu icon per node and a knob per handle come back.
      assert.equal(drawn.count, out.count + drawn.menus + drawn.handles);
      assert.deepEqual(drawn.badge, out.badge);

      const again = await zoomed("Zoom Out", (zoom) => zoom < 0.2);
      assert.deepEqual([again.pictures, again.menus, again.count], [["hidden"], 0, out.count]);
    } finally {
      await app.close();
    }
  });

  it("reopens a canvas after a restart with what was saved", async () => {
    const first = await driver.newSession();
    try {
      await openCanvas(first, { nodes: [textNode, fileNode], edges: [{ id: "e", source: "t", target: "f", type: "pulse" }], title: "Plan" });
      const area = await first.post("/element", { using: "css selector", value: '.react-flow__node[data-id="t"] textarea' });
      await first.post(`/element/${area[ELEMENT]}/value`, { text: "kept across runs" });
      await pickFile(first, "notes.txt", 3);
      await first.waitFor(`return document.querySelector('.react-flow__node[data-id="f"]').textContent.includes("text/plain · 3 B")`);
    } finally {
      await first.close();
    }

    const second = await driver.newSession();
    try {
      await showCanvas(second);
      // Edges are drawn once the flow has measured the handles they join.
      await second.waitFor("return document.querySelectorAll('.react-flow__edge').length > 0");
      const shown = await second.execute(`return {
        text: document.querySelector('.react-flow__node[data-id="t"] textarea').value,
        file: document.querySelector('.react-flow__node[data-id="f"]').textContent,
        edges: document.querySelectorAll(".react-flow__edge").length,
        title: document.querySelector('[title="Click to rename"]').textContent,
      }`);
      assert.equal(shown.text, "kept across runs");
      assert.match(shown.file, /notes\.txt.*text\/plain · 3 B/);
      assert.equal(shown.edges, 1);
      assert.equal(shown.title, "Plan");
    } finally {
      await second.close();
    }
  });
});
