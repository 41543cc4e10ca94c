// Opening a canvas in the app under test: the workspace, its one canvas and any further
// local-storage entries are written straight into the page's storage, then the canvas route loads.
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const CANVAS = "c1";

/** Stores a workspace whose one canvas holds `nodes` and `edges`, and `items` besides, and opens it. */
export async function openCanvas(app, flow) {
  await storeCanvas(app, flow);
  await showCanvas(app);
}

/** Stores a workspace whose one canvas, titled `title`, holds `nodes` and `edges`, and `items` besides. */
export async function storeCanvas(app, { nodes, edges = [], items = {}, title = "Canvas" }) {
  const now = new Date().toISOString();
  const workspace = { state: { canvases: [{ id: CANVAS, title, createdAt: now, updatedAt: now, nodesCount: nodes.length }], activeCanvasId: CANVAS }, version: 0 };
  const entries = { "zirvant-workspace": JSON.stringify(workspace), [`flow-data-${CANVAS}`]: JSON.stringify({ nodes, edges }), ...items };
  await app.execute(
    `localStorage.clear();
     for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value);
     return null`,
    entries,
  );
}

/** Loads the canvas route and waits until every node can be used. */
export async function showCanvas(app) {
  // The mark goes with the old page: a wait that sees it still sees the page before the reload.
  await app.execute(`window.__beforeReload = true; history.pushState({}, "", "/canvas"); location.reload(); return null`);
  // Nodes are hidden until measured, and their cards fade in after that.
  await app.waitFor(`const cards = [...document.querySelectorAll(".react-flow__node [data-slot=card]")];
    return !window.__beforeReload && document.readyState === "complete" && cards.length > 0 && cards.every((card) => getComputedStyle(card).visibility === "visible")`);
}

/** The WebDriver element `css` matches. */
export async function find(app, css) {
  const found = await app.post("/element", { using: "css selector", value: css });
  return found[ELEMENT];
}

/** The stored data of node `id` of the open canvas. */
export function storedData(app, id) {
  return app.execute(`return JSON.parse(localStorage.getItem("flow-data-${CANVAS}")).nodes.find((node) => node.id === arguments[0]).data`, id);
}

/** A page expression: the view's pan and zoom, `[, x, y, zoom]`, read off its transform. */
export const VIEW_TRANSFORM = String.raw`/translate\(([-\d.]+)px, ?([-\d.]+)px\) scale\(([\d.]+)\)/.exec(document.querySelector(".react-flow__viewport").style.transform).map(Number)`;

/**
 * Points along the drawn edge `id`, at the given fractions of its length, in viewport pixels:
 * the path's own points (flow units) through the view's pan and zoom.
 */
export const edgePoints = (app, id, fractions) =>
  app.execute(
    `const path = document.querySelector('.react-flow__edge[data-id="' + arguments[0] + '"] path.react-flow__edge-path');
     const [, x, y, zoom] = ${VIEW_TRANSFORM};
     const origin = document.querySelector(".react-flow__viewport").parentElement.getBoundingClientRect();
     const length = path.getTotalLength();
     return arguments[1].map((fraction) => {
       const point = path.getPointAtLength(length * fraction);
       return { x: Math.round(origin.left + x + zoom * point.x), y: Math.round(origin.top + y + zoom * point.y) };
     })`,
    id, fractions,
  );
