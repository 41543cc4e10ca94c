// Chat in the real app: the test build's providers pointed at a fake model server on 127.0.0.1,
// the key saved in a real keyring under a private session bus.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startFakeChatServer } from "./fake_chat_server.mjs";
import { startPrivateKeyring, withSessionBus } from "./private_keyring.mjs";
import { CANVAS, ELEMENT, find, openCanvas, showCanvas, storedData as storedNode } from "./canvas_page.mjs";
import { pointer, screenOf } from "./pointer.mjs";
import { startDriver } from "./webdriver.mjs";

const ENTER = "\uE007";
const CONTROL = "\uE009";

const chat = (id, x, model) => ({
  id,
  type: "chat",
  position: { x, y: 0 },
  data: { id, title: "Untitled", messages: [], model },
  style: { width: 384, height: 397 },
});

const MODELS = [
  { id: "gpt-4o-mini", name: "GPT-4o mini", provider: "openai", modelId: "gpt-4o-mini", enabled: true },
  { id: "llama3", name: "Llama 3", provider: "ollama", modelId: "llama3", enabled: true },
];

function answers(question) {
  if (question.startsWith("code")) return ["Here:\n\n", "```js\nconst answer = 42;\n", "console.log(answer);\n```\n"];
  return ["You said: ", question];
}

/** Stores the models and a canvas of `nodes`, and opens that canvas. */
function openChats(app, nodes, localOrigin) {
  return openCanvas(app, { nodes, items: { "zirvant-models": JSON.stringify({ state: { models: MODELS }, version: 0 }), ollama_url: localOrigin } });
}

/** Clicks what `selector` finds (CSS, or XPath with `using`), as the user does. */
async function click(app, selector, using = "css selector") {
  const found = await app.post("/element", { using, value: selector });
  await app.post(`/element/${found[ELEMENT]}/click`);
}

async function typeInto(app, css, text) {
  const id = await find(app, css);
  await app.post(`/element/${id}/value`, { text });
}

const nodeInput = (id) => `.react-flow__node[data-id="${id}"] textarea`;
const nodeText = (app, id) => app.execute(`return document.querySelector('.react-flow__node[data-id="${id}"]')?.textContent ?? ""`);
const answerOf = (data) => data.messages.at(-1)?.content;

/** Waits until the stored chat `id` holds a finished answer and no node streams any more. */
async function waitForAnswer(app, id, expected) {
  await app.waitFor(
    `const data = JSON.parse(localStorage.getItem("flow-data-${CANVAS}")).nodes.find((node) => node.id === ${JSON.stringify(id)}).data;
     return data.messages.at(-1)?.content === ${JSON.stringify(expected)} && !document.querySelector('[data-testid="waiting-dots"]')`,
    30000,
  ).catch(async (error) => {
    const seen = await app.execute(`return [localStorage.getItem("flow-data-${CANVAS}"), document.querySelector('.react-flow__node[data-id="${id}"]')?.textContent]`);
    throw new Error(`${error.message}\nstored and shown: ${JSON.stringify(seen)}`);
  });
}

describe("chat in the app", () => {
  let server;
  let driver;
  let app;
  let folder;
  let origins;
  let keyring;

  before(async () => {
    server = await startFakeChatServer({ answers, title: "Sky Colour Physics" });
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-chat-"));
    origins = path.join(folder, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: server.origin, local_model_server: server.origin }));
    keyring = await startPrivateKeyring();
    // The driver, and so the app it starts, speaks to the private keyring's bus.
    await withSessionBus(keyring.address, async () => {
      driver = await startDriver();
      app = await driver.newSession([`--test-provider-origins=${origins}`]);
    });
    const saved = await app.run(`return await window.__ZIRVANTA__.invoke("save_api_key", { provider: "openai", key: "sk-fake-chat-key" })`);
    assert.equal(saved.error, undefined, `save_api_key: ${saved.error}`);
  });

  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
    await server?.close();
    await keyring?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it("answers a question as it streams, titles the chat, stores it, and shows it after a restart", async () => {
    await openChats(app, [chat("a", 0, "gpt-4o-mini")], server.origin);
    await typeInto(app, nodeInput("a"), "why is the sky blue" + ENTER);
    await waitForAnswer(app, "a", "You said: why is the sky blue");
    await app.waitFor(`return document.querySelector('.react-flow__node[data-id="a"]').textContent.includes("Sky Colour Physics")`);
    const stored = await storedNode(app, "a");
    assert.deepEqual(stored.messages, [
      { role: "user", content: "why is the sky blue" },
      { role: "assistant", content: "You said: why is the sky blue" },
    ]);
    assert.equal(stored.title, "Sky Colour Physics");
    const streamed = server.requests.find((request) => request.path === "/v1/chat/completions" && request.body.stream === true);
    assert.equal(streamed.headers.authorization, "Bearer sk-fake-chat-key");
    assert.deepEqual(streamed.body.messages, [{ role: "user", content: "why is the sky blue" }]);

    await app.close();
    app = await driver.newSession([`--test-provider-origins=${origins}`]);
    await showCanvas(app);
    const text = await nodeText(app, "a");
    assert.ok(text.includes("Sky Colour Physics") && text.includes("You said: why is the sky blue"), text);
  });

  it("shows a provider's refusal on the node and gives the question back", async () => {
    await openChats(app, [chat("a", 0, "gpt-4o-mini")], server.origin);
    await typeInto(app, nodeInput("a"), "fail this one" + ENTER);
    await app.waitFor(`return !!document.querySelector('[data-testid="chat-error"]')`, 30000);
    const text = await nodeText(app, "a");
    assert.match(text, /Generation Failed/);
    assert.match(text, /401/);
    assert.equal(await app.execute(`return document.querySelector(arguments[0]).value`, nodeInput("a")), "fail this one");
    assert.deepEqual((await storedNode(app, "a")).messages, []);
  });

  it("streams two chats at once, each with only its own answer", async () => {
    await openChats(app, [chat("a", 0, "gpt-4o-mini"), chat("b", 500, "gpt-4o-mini")], server.origin);
    // The server holds both streams until both are open, then sends their pieces in turns.
    await typeInto(app, nodeInput("a"), "together first" + ENTER);
    await typeInto(app, nodeInput("b"), "together second" + ENTER);
    await waitForAnswer(app, "a", "You said: together first");
    await waitForAnswer(app, "b", "You said: together second");
    assert.doesNotMatch(await nodeText(app, "a"), /second/);
    assert.doesNotMatch(await nodeText(app, "b"), /first/);
  });

  it("lets the sidebar continue a chat while the selection moves to another", async () => {
    const a = { ...chat("a", 0, "gpt-4o-mini"), selected: true };
    await openChats(app, [a, chat("b", 500, "gpt-4o-mini")], server.origin);
    await app.waitFor(`return !!document.querySelector('[data-slot="chat-sidebar"]')`);
    await typeInto(app, '[data-slot="chat-sidebar"] textarea', "together from the panel" + ENTER);
    // Select the other chat while the panel's answer waits, and ask there too.
    const header = await find(app, '.react-flow__node[data-id="b"] [data-slot=card] > div');
    await app.post(`/element/${header}/click`);
    await app.waitFor(`return document.querySelector('[data-slot="chat-sidebar"] h2')?.textContent === "Untitled"
      && document.querySelector('.react-flow__node[data-id="b"]').classList.contains("selected")`);
    await typeInto(app, nodeInput("b"), "together from the node" + ENTER);
    await waitForAnswer(app, "a", "You said: together from the panel");
    await waitForAnswer(app, "b", "You said: together from the node");
    assert.equal((await storedNode(app, "a")).messages.length, 2);
    assert.equal((await storedNode(app, "b")).messages.length, 2);
  });

  it("streams from the local model server, a line and a character split across chunks", async () => {
    await openChats(app, [chat("a", 0, "llama3")], server.origin);
    await typeInto(app, nodeInput("a"), "Grüße aus Köln" + ENTER);
    await waitForAnswer(app, "a", "You said: Grüße aus Köln");
    // The title is asked of the same server, unstreamed, and may arrive first.
    const local = server.requests.find((request) => request.path === "/api/chat" && request.body?.stream === true);
    assert.deepEqual(local.body, { model: "llama3", messages: [{ role: "user", content: "Grüße aus Köln" }], stream: true });
  });

  it("copies a code block's text to the clipboard", async () => {
    await openChats(app, [chat("a", 0, "gpt-4o-mini")], server.origin);
    await typeInto(app, nodeInput("a"), "code please" + ENTER);
    await waitForAnswer(app, "a", answers("code").join(""));
    const block = await find(app, '.react-flow__node[data-id="a"] [data-slot="code-block"]');
    const button = await find(app, '.react-flow__node[data-id="a"] [data-slot="code-block"] button');
    await app.post("/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: { [ELEMENT]: block }, x: 0, y: 0 },
        { type: "pointerMove", origin: { [ELEMENT]: button }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ] }],
    });
    await app.waitFor(`return !!document.querySelector('[data-slot="code-block"] button svg.lucide-check')`);
    // Paste it into the input box the way the user would.
    await typeInto(app, nodeInput("a"), `${CONTROL}v${CONTROL}`);
    await app.waitFor(`return document.querySelector(${JSON.stringify(nodeInput("a"))}).value !== ""`);
    assert.equal(await app.execute(`return document.querySelector(arguments[0]).value`, nodeInput("a")), "const answer = 42;\nconsole.log(answer);");
  });

  it("scrolls a code block's long line sideways under the pointer, and leaves it no scroller otherwise", async () => {
    const long = `const parts = [${Array.from({ length: 40 }, (_, i) => `"part${i}"`).join(", ")}];`;
    const answered = { ...chat("a", 0, "gpt-4o-mini"), data: { ...chat("a", 0, "gpt-4o-mini").data, messages: [{ role: "user", content: "code" }, { role: "assistant", content: "```js\n" + long + "\n```\n" }] } };
    await openChats(app, [answered], server.origin);
    const pre = '.react-flow__node[data-id="a"] [data-slot="code-block"] pre';
    await app.waitFor(`return !!document.querySelector(${JSON.stringify(pre)})`);
    const mouse = (actions) => app.post("/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
    const overflow = () => app.execute(`const box = document.querySelector(arguments[0]); return [getComputedStyle(box).overflowX, box.scrollWidth > box.clientWidth, box.scrollLeft]`, pre);
    await mouse([{ type: "pointerMove", origin: "viewport", x: 5, y: 300 }]);
    assert.deepEqual(await overflow(), ["hidden", true, 0]);
    const block = await find(app, pre);
    await mouse([{ type: "pointerMove", origin: { [ELEMENT]: block }, x: 0, y: 0 }]);
    await app.waitFor(`return getComputedStyle(document.querySelector(${JSON.stringify(pre)})).overflowX === "auto"`);
    await app.post("/actions", { actions: [{ type: "wheel", id: "wheel", actions: [{ type: "scroll", origin: { [ELEMENT]: block }, x: 0, y: 0, deltaX: 200, deltaY: 0 }] }] });
    await app.waitFor(`return document.querySelector(${JSON.stringify(pre)}).scrollLeft > 0`);
    // Left alone, the block keeps where it was scrolled to.
    await mouse([{ type: "pointerMove", origin: "viewport", x: 5, y: 300 }]);
    await app.waitFor(`return getComputedStyle(document.querySelector(${JSON.stringify(pre)})).overflowX === "hidden"`);
    assert.ok((await overflow())[2] > 0);
  });

  it("shows a long conversation whole in the sidebar, scrolled to its last message", async () => {
    const messages = Array.from({ length: 70 }, (_, i) => ({ role: i % 2 === 0 ? "user" : "assistant", content: `Message ${i}\n\n\`\`\`js\nconst step = ${i};\n\`\`\`\n` }));
    const long = { ...chat("a", 0, "gpt-4o-mini"), data: { ...chat("a", 0, "gpt-4o-mini").data, messages } };
    await openChats(app, [long], server.origin);
    await click(app, nodeInput("a"));
    const list = '[data-slot="chat-sidebar"] [data-testid="sidebar-messages"]';
    await app.waitFor(`return document.querySelectorAll(${JSON.stringify(list + " [data-role]")}).length === ${messages.length}`);
    const seen = await app.execute(
      `const list = document.querySelector(arguments[0]);
       return { texts: [...list.querySelectorAll("[data-role]")].map((item) => /Message [0-9]+/.exec(item.textContent)?.[0]), fromBottom: list.scrollHeight - list.scrollTop - list.clientHeight }`,
      list,
    );
    assert.deepEqual(seen.texts, messages.map((_, i) => `Message ${i}`));
    assert.ok(seen.fromBottom < 2, `${seen.fromBottom} px above the bottom`);
  });

  // The node's list, and the sidebar's once the chat is selected; `away` is a point off the list.
  // The pointer and the wheel are the real ones (XTest).
  for (const [where, list, selects, away] of [
    ["a node's", '.react-flow__node[data-id="a"] [data-testid="chat-messages"]', false, { x: 5, y: 300 }],
    ["the sidebar's", '[data-slot="chat-sidebar"] [data-testid="sidebar-messages"]', true, "right edge"],
  ]) {
    it(`scrolls ${where} long conversation under the pointer, and leaves it no scroller otherwise`, async () => {
      const messages = Array.from({ length: 30 }, (_, i) => ({ role: i % 2 === 0 ? "user" : "assistant", content: `Message ${i}` }));
      await openChats(app, [{ ...chat("a", 0, "gpt-4o-mini"), data: { ...chat("a", 0, "gpt-4o-mini").data, messages } }], server.origin);
      if (selects) await click(app, nodeInput("a"));
      await app.waitFor(`return !!document.querySelector(${JSON.stringify(list)})`);
      const at = await screenOf(app);
      const state = () => app.execute(`const box = document.querySelector(arguments[0]); return [getComputedStyle(box).overflowY, box.scrollHeight - box.scrollTop - box.clientHeight < 2]`, list);
      const off = away === "right edge" ? { x: (await app.execute("return innerWidth")) - 5, y: 300 } : away;
      pointer("move", ...at(off), "wait", 200);
      // Scrolled to its last message all the same.
      await app.waitFor(`const box = document.querySelector(${JSON.stringify(list)}); return box.scrollHeight - box.scrollTop - box.clientHeight < 2`);
      assert.deepEqual(await state(), ["hidden", true]);
      const box = await app.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }`, list);
      pointer("move", ...at(box), "wait", 200);
      await app.waitFor(`return getComputedStyle(document.querySelector(${JSON.stringify(list)})).overflowY === "auto"`);
      pointer("wheel", -3, "wait", 400);
      await app.waitFor(`const box = document.querySelector(${JSON.stringify(list)}); return box.scrollHeight - box.scrollTop - box.clientHeight > 100`);
    });
  }

  it("sends the persona made in Settings › Prompts as the chat's system prompt", async () => {
    const prompt = "You are a ship's navigator — answer in nautical terms.";
    await openChats(app, [chat("a", 0, "gpt-4o-mini")], server.origin);
    await app.execute(`history.pushState({}, "", "/"); location.reload(); return null`);
    await app.waitFor(`return document.readyState === "complete" && !!document.querySelector('button[aria-label="Settings"]')`);
    await click(app, 'button[aria-label="Settings"]');
    await app.waitFor(`return !!document.querySelector('[data-page="settings"]')`);
    await click(app, "//button[@role='tab'][normalize-space()='Prompts']", "xpath");
    await app.waitFor(`return !!document.querySelector('[data-testid="personas-settings"]')`);
    await click(app, "//button[normalize-space()='Create Persona']", "xpath");
    await app.waitFor(`return !!document.querySelector('#persona-prompt')`);
    await typeInto(app, "#persona-name", "Navigator");
    await typeInto(app, "#persona-prompt", prompt);
    await click(app, "//*[@role='dialog']//button[normalize-space()='Create']", "xpath");
    await app.waitFor(`return !document.querySelector('[role="dialog"]')
      && [...document.querySelectorAll('[data-testid="persona-card"]')].some((card) => card.textContent.includes("Navigator"))`);

    // The persona is kept: the canvas opens on a fresh load and offers it.
    await showCanvas(app);
    await click(app, '.react-flow__node[data-id="a"] [aria-label="Persona"]');
    await app.waitFor(`return [...document.querySelectorAll('[role="option"]')].some((option) => option.textContent === "Navigator")`);
    await click(app, "//*[@role='option'][normalize-space()='Navigator']", "xpath");
    // The list has closed and given the focus back to its trigger before the question is typed.
    await app.waitFor(`const trigger = document.querySelector('.react-flow__node[data-id="a"] [aria-label="Persona"]');
      return trigger.textContent === "Navigator" && !document.querySelector('[role="listbox"]') && document.activeElement === trigger`);
    await typeInto(app, nodeInput("a"), "where are we" + ENTER);
    await waitForAnswer(app, "a", "You said: where are we");
    const streamed = server.requests.filter((request) => request.path === "/v1/chat/completions" && request.body.stream === true).at(-1);
    assert.deepEqual(streamed.body.messages, [
      { role: "system", content: prompt },
      { role: "user", content: "where are we" },
    ]);
  });
});
