// What the road tests share: a workspace of their own for each test (a virtual display, a private
// session bus with a real keyring, a driver with an empty data folder, the provider origins of the
// test's fakes), and the user's ways through the app. Files of road tests run side by side.
import { spawn } from "node:child_process";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { ELEMENT, showCanvas } from "./canvas_page.mjs";
import { startFakeOpenAiProvider } from "../support/fakeOpenAiProvider.mjs";
import { startPrivateKeyring } from "./private_keyring.mjs";
import { appProcessesOf, saveApiKeys, startDriver } from "./webdriver.mjs";

export { ELEMENT, find, showCanvas } from "./canvas_page.mjs";
export const ENTER = "\uE007";
const CONTROL = "\uE009";
const BACKSPACE = "\uE003";

/** An X server of its own, so that apps of tests running side by side never share a screen. */
async function startDisplay() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const lines = readline.createInterface({ input: server.stdio[3] });
  let number;
  for await (const line of lines) {
    number = line.trim();
    break;
  }
  lines.close();
  if (!number) throw new Error("Xvfb did not start");
  return {
    display: `:${number}`,
    close: async () => {
      if (server.exitCode !== null || server.signalCode !== null) return;
      const exited = new Promise((resolve) => server.once("exit", resolve));
      server.kill();
      await exited;
    },
  };
}

/**
 * A new user's first start: its own display, keyring and data folder. `origins` points providers
 * at the test's fakes. `launch()` starts the app (again: a restart keeps the data folder); the
 * test build records what would reach the desktop and answers the save dialog from `answers`;
 * `args` are more switches of the test build.
 */
export async function startWorkspace({ origins = {}, activation = true, args = [] } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-road-"));
  const originsFile = path.join(folder, "origins.json");
  const answers = path.join(folder, "answers.json");
  const record = path.join(folder, "record.jsonl");
  fs.writeFileSync(originsFile, JSON.stringify(origins));
  fs.writeFileSync(answers, "{}");
  fs.writeFileSync(record, "");
  const screen = await startDisplay();
  const keyring = await startPrivateKeyring({ activation });
  // HOME too: downloads and settings stay inside the test's folder.
  const driver = await startDriver({ env: { DISPLAY: screen.display, DBUS_SESSION_BUS_ADDRESS: keyring.address, HOME: folder } });
  let app = null;
  const w = {
    folder,
    keyring,
    driver,
    args: [`--test-provider-origins=${originsFile}`, `--test-dialog-answers=${answers}`, `--test-record=${record}`, ...args],
    get app() {
      return app;
    },
    answer: (value) => fs.writeFileSync(answers, JSON.stringify(value)),
    entries: () => fs.readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)),
    /** Starts the app; one already running is closed first, as the user closes the window. */
    launch: async () => {
      await app?.close().catch(() => {});
      app = await driver.newSession(w.args);
      // Road files run side by side on a shared, loaded machine: a wait is given a minute.
      const waitFor = app.waitFor;
      app.waitFor = (condition, timeoutMs = 60000) => waitFor(condition, timeoutMs);
      return app;
    },
    /** The keyring's secret for `provider`, read with secret-tool inside the private session; null when none. */
    storedSecret: (provider) => {
      try {
        return execFileSync("secret-tool", ["lookup", "service", "zirvant", "username", provider], { env: keyring.env, encoding: "utf8" });
      } catch {
        return null;
      }
    },
    /** Locks the default keyring, as a screen lock does; nothing here can unlock it again. */
    lockKeyring: () =>
      execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets",
        "--method", "org.freedesktop.Secret.Service.Lock", "['/org/freedesktop/secrets/collection/login']"], { env: keyring.env }),
    /** The app's own process (not the driver's), found by its private data folder. */
    appProcesses: () => appProcessesOf(driver.home),
    close: async () => {
      // ZIRVANTA_ROAD_SNAPSHOTS=folder keeps a picture of the window as the test left it.
      if (process.env.ZIRVANTA_ROAD_SNAPSHOTS && app) {
        const picture = await app.get("/screenshot").catch(() => null);
        if (picture) fs.writeFileSync(path.join(process.env.ZIRVANTA_ROAD_SNAPSHOTS, `${path.basename(folder)}.png`), Buffer.from(picture, "base64"));
      }
      await app?.close().catch(() => {});
      await driver.close();
      await keyring.close();
      await screen.close();
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
  return w;
}

/** The element `selector` finds, once it is there: what a click opened may draw a moment later. */
async function element(app, selector, using) {
  const query = JSON.stringify(selector);
  await app.waitFor(
    using === "xpath"
      ? `return !!document.evaluate(${query}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue`
      : `return !!document.querySelector(${query})`,
  );
  return (await app.post("/element", { using, value: selector }))[ELEMENT];
}

/**
 * Clicks as the user does, the element first scrolled to the middle of the view. WebKitWebDriver
 * sometimes refuses a visible element of the settings page as not interactable; the element's
 * own click then stands in.
 */
export async function click(app, selector, using = "css selector") {
  const id = await element(app, selector, using);
  const handle = { [ELEMENT]: id };
  await app.execute(`arguments[0].scrollIntoView({ block: "center" })`, handle);
  // A user clicks a control that has come to rest: one in an opening accordion still moves.
  await app.run(
    `const frame = () => new Promise(requestAnimationFrame);
     let last = "";
     for (let frames = 0; frames < 600; frames++) {
       const box = args[0].getBoundingClientRect();
       const now = [box.x, box.y, box.width, box.height].join();
       if (now === last) return;
       last = now;
       await frame();
       await frame();
     }`,
    handle,
  );
  try {
    await app.post(`/element/${id}/click`);
  } catch (error) {
    if (!/not interactable|click intercepted/.test(String(error))) throw error;
    await app.execute(`arguments[0].click()`, handle);
  }
}

export const clickText = (app, tag, text) => click(app, `//${tag}[normalize-space()=${JSON.stringify(text)}]`, "xpath");

export async function type(app, selector, text) {
  await app.post(`/element/${await element(app, selector, "css selector")}/value`, { text });
}

/**
 * Empties a text box with the keys a user would press (select all, delete). WebDriver's own
 * clear sets the value from outside the page, so the page's state keeps the old text and its
 * next render puts it back.
 */
export async function clearText(app, selector) {
  await type(app, selector, `${CONTROL}a${CONTROL}${BACKSPACE}`);
  await app.waitFor(`return document.querySelector(${JSON.stringify(selector)}).value === ""`);
}

/** Hands `text` to the open canvas's import input as the file `name`, as the file picker would. */
export async function importCanvasText(app, name, text) {
  await app.waitFor(`return !!document.querySelector('[data-testid="import-input"]')`);
  await app.execute(
    `const transfer = new DataTransfer();
     transfer.items.add(new File([arguments[0]], arguments[1], { type: "application/json" }));
     const input = document.querySelector('[data-testid="import-input"]');
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     return null`,
    text,
    name,
  );
}

/** A script body returning the text of `selector`, to which a condition may be appended. */
export const textOf = (selector) => `return (document.querySelector(${JSON.stringify(selector)})?.textContent ?? "")`;

export async function openSettingsTab(app, tab) {
  await app.navigate("app://localhost/settings");
  await app.waitFor(`return !!document.querySelector('[data-page="settings"]')`);
  await click(app, `//*[@role='tab'][contains(., '${tab}')]`, "xpath");
}

export async function openProvidersTab(app) {
  await openSettingsTab(app, "Providers");
  await app.waitFor(`return !!document.querySelector('[data-testid="providers-settings"]')`);
}

/** Adds an OpenAI-compatible provider in the Providers tab; gives its stored record. */
export async function addCustomProvider(app, { name, baseUrl, key }) {
  await click(app, "//button[contains(., 'Add custom OpenAI-compatible provider')]", "xpath");
  await type(app, "#custom-provider-name", name);
  await type(app, "#custom-provider-baseUrl", baseUrl);
  await type(app, "#custom-provider-key", key);
  await click(app, "//button[contains(., 'Verify & save')]", "xpath");
  await app.waitFor(
    `return [...document.querySelectorAll('[data-provider^="custom:"]')].some((p) => p.textContent.includes(${JSON.stringify(name)}) && p.textContent.includes("models active"))`,
  );
  const providers = await app.execute(`return JSON.parse(localStorage.getItem("zirvant-custom-providers")).state.providers`);
  return providers.find((provider) => provider.name === name);
}

/** Adds the model named `modelName` of `providerId`'s list in the Add model dialog. */
export async function addModel(app, providerId, modelName) {
  await click(app, `//*[@data-provider=${JSON.stringify(providerId)}]//button[contains(., 'Add model')]`, "xpath");
  await app.waitFor(`return !!document.querySelector('[role="dialog"] [role="combobox"]')`);
  await click(app, '[role="dialog"] [role="combobox"]');
  await app.waitFor(`return [...document.querySelectorAll('[cmdk-item]')].some((item) => item.textContent.includes(${JSON.stringify(modelName)}))`);
  await click(app, `//*[@cmdk-item][contains(., ${JSON.stringify(modelName)})]`, "xpath");
  await click(app, "//*[@role='dialog']//button[normalize-space()='Add model']", "xpath");
  await app.waitFor(`return !document.querySelector('[role="dialog"]')`);
}

/** Opens the home page and waits until it is drawn. */
export async function goHome(app) {
  await app.navigate("app://localhost/");
  await app.waitFor(`return !!document.querySelector('[data-page="home"]')`);
}

/**
 * Waits until every node of the open canvas is drawn and can be used. A first start of the
 * canvas on a loaded machine takes many seconds before its cards have faded in.
 */
export async function canvasReady(app) {
  await app.waitFor(`const cards = [...document.querySelectorAll(".react-flow__node [data-slot=card]")];
    return document.readyState === "complete" && cards.every((card) => getComputedStyle(card).visibility === "visible")
      && !!document.querySelector(".react-flow__pane")`, 90000).catch(async (error) => {
    const seen = await app.execute(`return [...document.querySelectorAll(".react-flow__node")].map((node) => [node.dataset.id, getComputedStyle(node).visibility, getComputedStyle(node.querySelector("[data-slot=card]") ?? node).visibility])`);
    throw new Error(`${error.message}\nnodes: ${JSON.stringify(seen)}`);
  });
}

/**
 * Waits until the canvas's pan and zoom have come to rest with every node inside the pane: an
 * animated fit has started and run, the view the same over a few tenths of a second.
 */
export async function settleView(app) {
  const view = () =>
    app.execute(`const pane = document.querySelector(".react-flow__pane").getBoundingClientRect();
      const inside = [...document.querySelectorAll(".react-flow__node")].every((node) => {
        const box = node.getBoundingClientRect();
        return box.left >= pane.left && box.right <= pane.right && box.top >= pane.top && box.bottom <= pane.bottom;
      });
      return inside ? document.querySelector(".react-flow__viewport").style.transform : null`);
  let last = null;
  for (let i = 0; ; i++) {
    const now = await view();
    if (now !== null && now === last) return;
    if (i > 300) throw new Error(`the view never came to rest with every node in it: ${now}`);
    last = now;
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

/** The open canvas's id and its stored nodes and edges. */
export async function storedCanvas(app) {
  return app.execute(`const id = JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId;
    return { id, flow: JSON.parse(localStorage.getItem("flow-data-" + id) ?? "null") }`);
}

export const nodeSelector = (id) => `.react-flow__node[data-id="${id}"]`;

export const nodeText = (app, id) => app.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, nodeSelector(id));

/** Opens the pane menu at a point and chooses `label` in it. */
export async function choosePaneMenu(app, label, { x = 300, y = 300 } = {}) {
  await app.execute(
    `document.querySelector(".react-flow__pane").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: arguments[0], clientY: arguments[1] }));
     return null`,
    x, y,
  );
  await app.waitFor(`return !!document.querySelector('[role="menu"]')`);
  await click(app, `//*[@role='menu']//button[normalize-space()=${JSON.stringify(label)}]`, "xpath");
  await app.waitFor(`return !document.querySelector('[role="menu"]')`);
}

/** The ids of the stored nodes of `type`, in order. */
export async function nodeIds(app, type) {
  const { flow } = await storedCanvas(app);
  return (flow?.nodes ?? []).filter((node) => node.type === type).map((node) => node.id);
}

/**
 * Draws an edge from `source`'s output handle to `target`'s input handle with the mouse, as the
 * user joins two nodes: press on the handle, move over in steps, release on the other handle.
 */
export async function connect(app, source, target) {
  const joined = `const id = JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId;
    return JSON.parse(localStorage.getItem("flow-data-" + id)).edges.some((edge) => edge.source === ${JSON.stringify(source)} && edge.target === ${JSON.stringify(target)})`;
  const centre = (selector) =>
    app.execute(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) }`, selector);
  const from = await centre(`${nodeSelector(source)} .react-flow__handle.source`);
  const to = await centre(`${nodeSelector(target)} .react-flow__handle.target`);
  const steps = [0.1, 0.3, 0.5, 0.7, 0.9, 1].map((f) => ({
    type: "pointerMove", origin: "viewport", duration: 30, x: Math.round(from.x + (to.x - from.x) * f), y: Math.round(from.y + (to.y - from.y) * f),
  }));
  // A loaded machine may drop a step of the gesture: the user then draws it again.
  for (let attempt = 1; ; attempt++) {
    await app.post("/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: "viewport", x: from.x, y: from.y },
        { type: "pause", duration: 50 },
        { type: "pointerDown", button: 0 },
        ...steps,
        { type: "pause", duration: 50 },
        { type: "pointerUp", button: 0 },
      ] }],
    });
    try {
      await app.waitFor(joined, 10000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

/** Waits until the chat node `id` holds a finished answer `expected` and streams no more. */
export async function waitForAnswer(app, id, expected, timeoutMs = 30000) {
  await app
    .waitFor(
      `const id = JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId;
       const node = JSON.parse(localStorage.getItem("flow-data-" + id)).nodes.find((node) => node.id === ${JSON.stringify(id)});
       return node.data.messages?.at(-1)?.content === ${JSON.stringify(expected)}
         && !document.querySelector(${JSON.stringify(nodeSelector(id) + ' [data-testid="waiting-dots"]')})`,
      timeoutMs,
    )
    .catch(async (error) => {
      const seen = await app.execute(`return document.querySelector(arguments[0])?.textContent`, nodeSelector(id));
      throw new Error(`${error.message}\nshown: ${JSON.stringify(seen)}`);
    });
}

/** Sends `question` from the chat node's input box with Enter. */
export async function ask(app, id, question) {
  await type(app, `${nodeSelector(id)} textarea`, question + ENTER);
}

/** Waits until the chat node `id` shows its failure; gives the text shown. */
export async function waitForChatError(app, id, timeoutMs = 30000) {
  await app.waitFor(`return !!document.querySelector(${JSON.stringify(nodeSelector(id) + ' [data-testid="chat-error"]')})`, timeoutMs);
  return app.execute(`return document.querySelector(arguments[0]).textContent`, nodeSelector(id) + ' [data-testid="chat-error"]');
}

/** Picks a file in a file node's own picker, as the file dialog would hand it over. */
export function pickFile(app, nodeId, name, content, mime = "text/plain") {
  return app.execute(
    `const transfer = new DataTransfer();
     transfer.items.add(new File([arguments[1]], arguments[0], { type: arguments[2] }));
     const input = document.getElementById("file-input-" + arguments[3]);
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     return null`,
    name, content, mime, nodeId,
  );
}

/** Waits `ms` of the test's own clock (only where the app must be given a chance to misbehave). */
export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Makes a new canvas from the home page and adds `nodes` ([name, menu label]) from the pane menu,
 * then tidies them up (a row, in the order added) and lets the view fit them, nothing selected.
 * Gives the new nodes' ids by name.
 */
export async function newCanvasWith(app, nodes) {
  await goHome(app);
  await click(app, "//button[contains(., 'New Canvas')]", "xpath");
  await app.waitFor(`return location.pathname === "/canvas" && !!document.querySelector(".react-flow__pane")`);
  const ids = {};
  for (const [index, [name, label]] of nodes.entries()) {
    const before = new Set(((await storedCanvas(app)).flow?.nodes ?? []).map((node) => node.id));
    await choosePaneMenu(app, label);
    await app.waitFor(`const id = JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId;
      return (JSON.parse(localStorage.getItem("flow-data-" + id) ?? '{"nodes":[]}').nodes.length) === ${index + 1}`);
    const { flow } = await storedCanvas(app);
    ids[name] = flow.nodes.map((node) => node.id).find((id) => !before.has(id));
  }
  await app.execute(`document.querySelector(".react-flow__pane").click(); return null`);
  await app.waitFor(`return !document.querySelector('[data-slot="chat-sidebar"]')`);
  await choosePaneMenu(app, "Tidy Up");
  await app.waitFor(`const id = JSON.parse(localStorage.getItem("zirvant-workspace")).state.activeCanvasId;
    return JSON.parse(localStorage.getItem("flow-data-" + id)).nodes.every((node, i) => node.position.x === i * 450 && node.position.y === 0)`);
  await settleView(app);
  await canvasReady(app);
  return ids;
}

export const ROAD_CANVAS = "c1";
export const ROAD_MODEL = { id: "gpt-road", name: "GPT Road", provider: "openai", modelId: "gpt-road", enabled: true };

/** A chat node on the road model, holding `messages`. */
export const chatNode = (id, x, y = 0, messages = []) => ({
  id,
  type: "chat",
  position: { x, y },
  data: { id, title: "Untitled", messages, model: ROAD_MODEL.id },
  style: { width: 384, height: 397 },
});

/**
 * What the journeys of the providers and the canvas leave behind, made at once: the key in the
 * keyring through the app's own command, the road model, and one canvas "Faults" of `nodes`,
 * opened.
 */
export async function seedCanvas(app, { key, nodes, edges = [] }) {
  if (key) await saveApiKeys(app, { openai: key });
  const now = new Date().toISOString();
  const workspace = { state: { canvases: [{ id: ROAD_CANVAS, title: "Faults", createdAt: now, updatedAt: now, nodesCount: nodes.length }], activeCanvasId: ROAD_CANVAS }, version: 0 };
  await app.execute(
    `localStorage.setItem("zirvant-workspace", arguments[0]);
     localStorage.setItem("zirvant-models", arguments[1]);
     localStorage.setItem("flow-data-${ROAD_CANVAS}", arguments[2]);
     return null`,
    JSON.stringify(workspace), JSON.stringify({ state: { models: [ROAD_MODEL] }, version: 0 }), JSON.stringify({ nodes, edges }),
  );
  await showCanvas(app);
}

/** The stored messages of chat node `id` on the road canvas. */
export const storedMessages = (app, id) =>
  app.execute(`return JSON.parse(localStorage.getItem("flow-data-${ROAD_CANVAS}")).nodes.find((node) => node.id === arguments[0]).data.messages`, id);

/**
 * A fake OpenAI provider serving the road model: a question starting with `prefix` is answered
 * as the returned provider's `behaviour` says at that moment, any other with a short answer.
 */
export async function startScriptedProvider({ key, prefix }) {
  const provider = await startFakeOpenAiProvider({
    key,
    models: [{ id: "gpt-road", name: "GPT Road" }],
    chat: (question) => (question.startsWith(prefix) ? provider.behaviour : { pieces: ["Still ", "here."] }),
  });
  provider.behaviour = null;
  return provider;
}
