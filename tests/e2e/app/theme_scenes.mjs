// The views of the app a theme must draw legibly, each brought up in the real app from stored
// data, as a user reaches it: home with its palette, date filter and card menu, a canvas of every
// node kind with its menus and dialogs, and each settings tab.
import { CANVAS, ELEMENT } from "./canvas_page.mjs";

const THEME_KEY = "zirvanta-theme";
const hour = 3600 * 1000;

const node = (id, type, x, y, width, height, data) => ({ id, type, position: { x, y }, data: { id, ...data }, style: { width, height } });

const FLOW = {
  nodes: [
    node("chat", "chat", 0, 0, 384, 397, {
      title: "Trip plan",
      model: "gemini-2.5-flash",
      messages: [
        { role: "user", content: "Where should we go in May?" },
        { role: "assistant", content: "Lisbon: mild weather, **short** flights and `tram 28`. See [the guide](https://example.com/lisbon)." },
      ],
    }),
    node("text", "text", 460, 0, 384, 248, { title: "Text Prompt", text: "" }),
    node("file", "file", 920, 0, 320, 220, { title: "File", label: "" }),
    node("image", "image", 0, 470, 384, 397, { title: "Image Gen", prompt: "", images: [], model: "gemini-2.5-flash-image", status: "error", errorMessage: "The provider refused the prompt." }),
    node("video", "video", 460, 470, 384, 397, { title: "Video Gen", prompt: "", videos: [], model: "veo-2.0-generate-001", status: "idle" }),
  ],
  edges: [{ id: "e1", source: "text", target: "chat", type: "pulse" }],
};

/** Stores the theme and a workspace of three canvases, the first holding every node kind. */
export async function seed(app, theme) {
  const now = Date.now();
  const canvases = [
    { id: CANVAS, title: "Plan", createdAt: new Date(now - 48 * hour).toISOString(), updatedAt: new Date(now - hour).toISOString(), nodesCount: FLOW.nodes.length },
    { id: "c2", title: "Research notes", createdAt: new Date(now - 30 * 24 * hour).toISOString(), updatedAt: new Date(now - 20 * 24 * hour).toISOString(), nodesCount: 0 },
    { id: "c3", title: "Drafts", createdAt: new Date(now - 3 * hour).toISOString(), updatedAt: new Date(now - 2 * hour).toISOString(), nodesCount: 0 },
  ];
  const workspace = { state: { canvases, activeCanvasId: CANVAS }, version: 0 };
  await app.execute(
    `localStorage.clear();
     localStorage.setItem(arguments[0], arguments[1]);
     localStorage.setItem("zirvant-workspace", arguments[2]);
     localStorage.setItem(arguments[4], arguments[3]);
     return null`,
    THEME_KEY, theme, JSON.stringify(workspace), JSON.stringify(FLOW), `flow-data-${CANVAS}`,
  );
}

/** Loads `route` afresh and waits until the theme class is on and `ready` holds. */
async function load(app, route, ready) {
  await app.execute(`history.pushState({}, "", arguments[0]); location.reload(); return null`, route);
  // A loaded machine may take a while to open a canvas: the wait is generous.
  await app.waitFor(`return document.readyState === "complete" && !!document.documentElement.classList.length && (${ready})`, 60000);
  await settle(app);
}

/** Waits until nothing on the page is still animating in. */
const settle = (app) =>
  app.waitFor(`return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)`);

async function click(app, selector, using = "css selector") {
  // A loaded machine may still be drawing the view the target belongs to.
  await app.waitFor(
    using === "xpath"
      ? `return !!document.evaluate(${JSON.stringify(selector)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue`
      : shown(selector),
  );
  const element = await app.post("/element", { using, value: selector });
  await app.post(`/element/${element[ELEMENT]}/click`);
}

const CANVAS_READY = `[...document.querySelectorAll(".react-flow__node [data-slot=card]")].length === ${FLOW.nodes.length} &&
  [...document.querySelectorAll(".react-flow__node [data-slot=card]")].every((card) => getComputedStyle(card).visibility === "visible")`;

async function openCanvas(app) {
  await load(app, "/canvas", CANVAS_READY);
  // Fit the nodes into the window, as the toolbar's button does.
  await click(app, 'button[aria-label="Fit View"]');
  await app.waitFor(`return new Promise((done) => setTimeout(() => done(true), 900))`);
}

async function openSettings(app, tab) {
  await load(app, "/settings", `!!document.querySelector('[data-page="settings"]')`);
  if (tab !== "General") {
    await click(app, `//button[@role="tab"][normalize-space()="${tab}"]`, "xpath");
    await app.waitFor(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === ${JSON.stringify(tab)}`);
    // The providers show a spinner until the keyring has answered for their keys.
    if (tab === "Providers") await app.waitFor(`return !!document.querySelector('[data-testid="providers-settings"]')`);
    await settle(app);
  }
}

const shown = (selector) => `return !!document.querySelector(${JSON.stringify(selector)})`;

/** A view reached from `base` by a click on `target` (CSS, or XPath from "/"), once `ready` holds. */
const clicked = (base, target, ready) => async (app) => {
  await base(app);
  await click(app, target, target.startsWith("/") ? "xpath" : "css selector");
  await app.waitFor(ready);
  await settle(app);
};

/** Each view by name: how to bring it up from a seeded app. */
export const SCENES = {
  home: (app) => load(app, "/", `document.querySelectorAll('[data-testid="canvas-card"]').length === 3`),
  canvas: openCanvas,
  "settings general": (app) => openSettings(app, "General"),
  "settings providers": (app) => openSettings(app, "Providers"),
  "settings prompts": (app) => openSettings(app, "Prompts"),
  "pane menu": async (app) => {
    await openCanvas(app);
    await app.execute(
      `document.querySelector(".react-flow__pane").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 60, clientY: 120 }));
       return null`,
    );
    await app.waitFor(shown('[role="menu"]'));
    await settle(app);
  },
  // A video node waiting for its provider (one that never answers, with a key stored).
  "video generating": async (app) => {
    await openCanvas(app);
    const field = await app.post("/element", { using: "css selector", value: '.react-flow__node[data-id="video"] textarea' });
    await app.post(`/element/${field[ELEMENT]}/value`, { text: "a kite over the dunes\uE007" });
    await app.waitFor(`return document.querySelector('.react-flow__node[data-id="video"]')?.textContent.includes("Generating Video...")`);
    await settle(app);
  },
  toast: async (app) => {
    await openCanvas(app);
    // A file that is not a canvas, chosen in the import picker.
    await app.execute(
      `const transfer = new DataTransfer();
       transfer.items.add(new File(["not json"], "broken.json", { type: "application/json" }));
       const input = document.querySelector('[data-testid="import-input"]');
       input.files = transfer.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));
       return null`,
    );
    // The toast fades in once mounted: before that no transition runs yet for `settle` to see.
    await app.waitFor(`const toast = document.querySelector('[data-sonner-toast][data-mounted="true"]');
      return !!toast && getComputedStyle(toast).opacity === "1"`);
    // The pointer resting on it holds the toast's timer, so it does not fade out while measured.
    const toast = await app.post("/element", { using: "css selector", value: "[data-sonner-toast]" });
    await app.post("/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin: { [ELEMENT]: toast[ELEMENT] }, x: 0, y: 0 }] }],
    });
    await settle(app);
  },
};
Object.assign(SCENES, {
  "home card menu": clicked(SCENES.home, `[data-canvas-id="${CANVAS}"] button[aria-label="Canvas menu"]`, shown('[role="menu"]')),
  "date filter": clicked(
    clicked(SCENES.home, 'button[aria-label="Filter by date"]', shown('[data-testid="date-range-footer"]')),
    '//div[@role="dialog"]//button[normalize-space()="Last 7 Days"]',
    `return document.querySelector('[data-testid="date-range-footer"]').textContent.includes(" - ")`,
  ),
  palette: clicked(SCENES.home, '//button[normalize-space()="Search for canvas..."]', shown('[role="listbox"]')),
  "node menu": clicked(openCanvas, '.react-flow__node[data-id="text"] button[aria-label="Node Options"]', shown('[role="menu"]')),
  "canvas settings": clicked(openCanvas, '.react-flow__panel button[aria-label="Settings"]', shown('[role="dialog"]')),
  "theme menu": clicked(SCENES["settings general"], '[data-page="settings"] [data-slot="dropdown-menu-trigger"]', shown('[role="menu"]')),
});
Object.assign(SCENES, {
  "delete dialog": clicked(SCENES["node menu"], '//div[@role="menuitem"][normalize-space()="Delete Node"]', shown('[role="dialog"]')),
  "chat sidebar": clicked(openCanvas, '//div[@data-id="chat"]//span[normalize-space()="Trip plan"]', shown('[data-slot="chat-sidebar"]')),
  "microphone list": clicked(SCENES["settings general"], '[role="tabpanel"] [data-slot="select-trigger"]', shown('[role="listbox"]')),
  "provider key": clicked(SCENES["settings providers"], '//button[@data-slot="accordion-trigger"][contains(., "OpenAI")]', shown('[aria-label="Show key"]')),
  "custom provider dialog": clicked(SCENES["settings providers"], '//button[normalize-space()="Add custom OpenAI-compatible provider"]', shown('[role="dialog"]')),
  "persona dialog": clicked(SCENES["settings prompts"], '//button[normalize-space()="Create Persona"]', shown('[role="dialog"]')),
});
