// A chat turn on a canvas from a new user's first start: a text node and a file node upstream of
// a chat node with a persona, the answer streamed and drawn as Markdown, the title, the token
// badge, and the canvas exported, deleted and imported whole; and the local model server's
// models listed, one pulled with progress and talked to directly.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { getEncoding } from "js-tiktoken";
import { startFakeLocalModelServer } from "../support/fakeLocalModelServer.mjs";
import { startFakeOpenAiProvider } from "../support/fakeOpenAiProvider.mjs";
import {
  addModel,
  ask,
  canvasReady,
  newCanvasWith,
  click,
  goHome,
  importCanvasText,
  connect,
  nodeSelector,
  openProvidersTab,
  openSettingsTab,
  pickFile,
  storedCanvas,
  startWorkspace,
  textOf,
  type,
  waitForAnswer,
} from "./roads.mjs";

const KEY = "sk-road-chat";
const ANSWER = ["**Blue** light ", "scatters most.\n\n", "- Rayleigh\n", "- scattering\n"];
const cl100k = getEncoding("cl100k_base");
const tokens = (text) => cl100k.encode(text).length;

/** Picks `label` in the chat node's Radix select named `name` ("Model", "Persona"). */
async function choose(app, nodeId, name, label) {
  const offered = `return [...document.querySelectorAll('[role="option"]')].some((option) => option.textContent.trim() === ${JSON.stringify(label)})`;
  // A press that a loaded machine loses leaves the list closed: the user presses again.
  for (let attempt = 1; ; attempt++) {
    await click(app, `${nodeSelector(nodeId)} [aria-label="${name}"]`);
    try {
      await app.waitFor(offered, 10000);
      break;
    } catch (error) {
      if (attempt === 3) {
        const seen = await app.execute(`return [...document.querySelectorAll('[role="option"]')].map((option) => option.textContent)`);
        throw new Error(`${error.message}\noffered: ${JSON.stringify(seen)}`);
      }
      await app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });
    }
  }
  await click(app, `//*[@role='option'][normalize-space()=${JSON.stringify(label)}]`, "xpath");
  await app.waitFor(`return !document.querySelector('[role="listbox"]')`);
}

describe("a chat turn on a canvas", () => {
  let provider;
  let w;
  before(async () => {
    provider = await startFakeOpenAiProvider({
      key: KEY,
      models: [{ id: "gpt-road", name: "GPT Road" }],
      chat: () => ({ pieces: ANSWER }),
      title: "Sky Colour Physics",
    });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
  });

  it("answers with the persona and the upstream text and file, titles the node, counts the context, and survives export, delete and import", async () => {
    w = await startWorkspace({ origins: { openai: provider.origin } });
    const app = await w.launch();
    await openProvidersTab(app);
    await click(app, `[data-provider="openai"] [data-slot="accordion-trigger"]`);
    await type(app, "#key-openai", KEY);
    await click(app, "//*[@data-provider='openai']//button[contains(., 'Verify & Save')]", "xpath");
    await app.waitFor(`${textOf('[data-provider="openai"]')}.includes("0 models active")`);
    await addModel(app, "openai", "GPT Road");

    await openSettingsTab(app, "Prompts");
    await click(app, "//button[contains(., 'Create Persona')]", "xpath");
    await type(app, "#persona-name", "Physicist");
    await type(app, "#persona-prompt", "You are a physicist who answers briefly.");
    await click(app, "//*[@role='dialog']//button[contains(., 'Create')]", "xpath");
    await app.waitFor(`return !document.querySelector('[role="dialog"]') && [...document.querySelectorAll('[data-testid="persona-card"]')].some((card) => card.textContent.includes("Physicist"))`);

    const ids = await newCanvasWith(app, [
      ["text", "Text Node"],
      ["file", "File Node"],
      ["chat", "Chat Node"],
    ]);
    await type(app, `${nodeSelector(ids.text)} textarea`, "The sky at noon, seen from the sea.");
    await pickFile(app, ids.file, "notes.txt", "Rayleigh: intensity goes as one over the fourth power of the wavelength.");
    await app.waitFor(`${textOf(nodeSelector(ids.file))}.includes("notes.txt")`);
    await connect(app, ids.text, ids.chat);
    await connect(app, ids.file, ids.chat);
    await choose(app, ids.chat, "Model", "GPT Road");
    await choose(app, ids.chat, "Persona", "Physicist");

    await ask(app, ids.chat, "Why is the sky blue?");
    await waitForAnswer(app, ids.chat, ANSWER.join(""));
    await app.waitFor(`${textOf(nodeSelector(ids.chat))}.includes("Sky Colour Physics")`);

    // Upstream: the persona, the text node, the file, then the question, with the stored key.
    const [sent] = provider.chats();
    assert.equal(sent.model, "gpt-road");
    const roles = sent.messages.map((message) => message.role);
    assert.deepEqual(roles, ["system", "user", "user", "user"]);
    assert.equal(sent.messages[0].content, "You are a physicist who answers briefly.");
    assert.equal(sent.messages[1].content, "The sky at noon, seen from the sea.");
    assert.match(JSON.stringify(sent.messages[2].content), /Rayleigh: intensity goes as one over the fourth power/);
    assert.equal(sent.messages[3].content, "Why is the sky blue?");
    assert.ok(provider.requests.filter((request) => request.method === "POST").every((request) => request.authorization === `Bearer ${KEY}`));

    // Drawn as Markdown, not as its source.
    const drawn = await app.execute(
      `const node = document.querySelector(arguments[0]);
       return { strong: node.querySelector("strong")?.textContent, items: [...node.querySelectorAll("li")].map((li) => li.textContent), stars: node.textContent.includes("**") }`,
      nodeSelector(ids.chat),
    );
    assert.deepEqual(drawn, { strong: "Blue", items: ["Rayleigh", "scattering"], stars: false });

    // The badge's Incoming row counts the upstream context that was sent.
    const upstreamText = sent.messages.slice(1, 3).map((message) => (typeof message.content === "string" ? message.content : message.content.map((part) => part.text ?? "").join("")));
    const incoming = upstreamText.reduce((sum, text) => sum + tokens(text), 0);
    await click(app, `${nodeSelector(ids.chat)} [data-slot="popover-trigger"]`);
    await app.waitFor(`return [...document.querySelectorAll('[data-slot="popover-content"] div')].some((row) => row.textContent.startsWith("Incoming"))`);
    const rows = await app.execute(`return Object.fromEntries([...document.querySelectorAll('[data-slot="popover-content"] .justify-between')].map((row) => [row.children[0].textContent, Number(row.children[1].textContent)]))`);
    assert.equal(rows.Incoming, incoming, JSON.stringify(rows));
    assert.equal(rows.Persona, tokens("You are a physicist who answers briefly."));
    assert.equal(rows.Total, rows.Incoming + rows.Persona + rows.Own + rows.Input);
    await app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });

    // Export, delete, import: the conversation comes back whole.
    const { id: canvasId, flow: before } = await storedCanvas(app);
    const file = path.join(w.folder, "exported.plinthar.json");
    w.answer({ save: file });
    await click(app, "button[title='Export canvas to file']");
    await app.waitFor(`return document.body.textContent.includes("Canvas exported successfully")`);
    const exported = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.equal(exported.version, 1);
    assert.deepEqual({ nodes: exported.nodes, edges: exported.edges }, before);

    await goHome(app);
    await click(app, "[aria-label='Canvas menu']");
    await click(app, "//*[@role='menuitem'][contains(., 'Delete')]", "xpath");
    await app.waitFor(`return JSON.parse(localStorage.getItem("zirvant-workspace")).state.canvases.length === 0`);
    assert.equal(await app.execute(`return localStorage.getItem(arguments[0])`, `flow-data-${canvasId}`), null);

    await click(app, "//button[contains(., 'New Canvas')]", "xpath");
    await importCanvasText(app, "exported.plinthar.json", fs.readFileSync(file, "utf8"));
    await app.waitFor(`return JSON.parse(localStorage.getItem("zirvant-workspace")).state.canvases.some((canvas) => canvas.title.endsWith("(Imported)"))`);
    await canvasReady(app);
    const imported = await storedCanvas(app);
    assert.notEqual(imported.id, canvasId);
    assert.deepEqual(imported.flow, before);
    const shown = await app.execute(`return document.querySelector(arguments[0]).textContent`, nodeSelector(ids.chat));
    assert.ok(shown.includes("Sky Colour Physics") && shown.includes("Why is the sky blue?") && shown.includes("Blue light scatters most."), shown);
    // Edges are drawn once the flow has measured the handles they join.
    await app.waitFor(`return document.querySelectorAll(".react-flow__edge").length === 2`);
  });
});

describe("the local model server", () => {
  let local;
  let w;
  before(async () => {
    local = await startFakeLocalModelServer({ models: ["phi"] });
  });
  after(async () => {
    await w?.close();
    await local?.close();
  });

  it("lists its models, pulls one with progress, and answers a chat node directly", async () => {
    w = await startWorkspace({ origins: { local_model_server: local.origin } });
    const app = await w.launch();
    await openProvidersTab(app);
    await app.waitFor(`${textOf('[data-testid="local-server-summary"]')}.startsWith("1 Models Installed")`);
    await type(app, 'input[placeholder="Pull model (e.g. llama3)"]', "llama3");
    await click(app, "//button[normalize-space()='Download']", "xpath");
    await app.waitFor(`${textOf('[data-testid="pull-status"]')} === "downloading • 1 KB / 2 KB"`);
    await app.waitFor(`return document.querySelector('[data-testid="pull-bar"]').style.width === "50%"`);
    local.finishPull("llama3");
    await app.waitFor(`${textOf('[data-testid="local-server-summary"]')}.startsWith("2 Models Installed")`);

    const ids = await newCanvasWith(app, [["chat", "Chat Node"]]);
    await choose(app, ids.chat, "Model", "llama3");
    await ask(app, ids.chat, "Hello there");
    await waitForAnswer(app, ids.chat, "Hello from the local model.");
    // The page's own request (the title is asked for natively, without an Origin).
    const chats = local.state.requests.filter((request) => request.path === "/api/chat" && request.method === "POST" && request.origin !== undefined);
    assert.deepEqual(chats.map((request) => request.origin), ["app://localhost"]);
    assert.deepEqual(JSON.parse(chats[0].body), { model: "llama3", messages: [{ role: "user", content: "Hello there" }], stream: true });
    const { flow } = await storedCanvas(app);
    assert.deepEqual(flow.nodes.find((node) => node.id === ids.chat).data.messages, [
      { role: "user", content: "Hello there" },
      { role: "assistant", content: "Hello from the local model." },
    ]);
  });
});
