// What an answer in flight must not break: local storage that fills up while it streams, the app
// killed in the middle of it, and ten answers streaming at once while the user drags nodes.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startFakeOpenAiProvider } from "../support/fakeOpenAiProvider.mjs";
import {
  ELEMENT,
  ROAD_CANVAS,
  ask,
  chatNode,
  find,
  nodeSelector,
  seedCanvas,
  showCanvas,
  startWorkspace,
  storedCanvas,
  storedMessages,
  waitForAnswer,
} from "./roads.mjs";

const KEY = "sk-road-survival";
const KIB = 1024;
const EARLIER = [
  { role: "user", content: "What is kept?" },
  { role: "assistant", content: "Everything saved before." },
];

/** A promise the test settles when it chooses, renewed each time. */
function gate() {
  let open;
  let promise = new Promise((resolve) => (open = resolve));
  return {
    wait: () => promise,
    advance: () => {
      const release = open;
      promise = new Promise((resolve) => (open = resolve));
      release();
    },
  };
}

describe("an answer in flight", () => {
  let provider;
  let chat;
  let w;
  before(async () => {
    provider = await startFakeOpenAiProvider({ key: KEY, models: [{ id: "gpt-road", name: "GPT Road" }], chat: (question, body) => chat(question, body) });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
  });

  it("shows the lasting warning when storage fills while it streams, and the canvas saved before is intact after a restart", async () => {
    const piece = "x".repeat(10 * KIB);
    chat = () => ({ pieces: Array.from({ length: 30 }, () => piece) });
    w = await startWorkspace({ origins: { openai: provider.origin } });
    let app = await w.launch();
    await seedCanvas(app, { key: KEY, nodes: [chatNode("a", 0, 0, EARLIER)] });
    // Leave room for the question, not for a 300 KiB answer.
    await app.execute(
      `let used = 0;
       for (const key of Object.keys(localStorage)) used += key.length + localStorage.getItem(key).length;
       localStorage.setItem("filler", "f".repeat(5 * 1024 * 1024 - used - "filler".length - arguments[0]));
       return null`,
      40 * KIB,
    );
    await ask(app, "a", "a long answer please");
    await app.waitFor(`return !!document.querySelector('[data-slot="storage-warning"]')`, 30000);
    assert.match(await app.execute(`return document.querySelector('[data-slot="storage-warning"]').textContent`), /Storage is full: changes to “Faults” are not saved\./);
    // The answer is whole on the node, held in memory.
    await app.waitFor(`return [...document.querySelectorAll(${JSON.stringify(nodeSelector("a") + " [data-testid=chat-messages] > *")})].some((message) => message.textContent.length >= ${30 * piece.length})`);
    const saved = JSON.parse(await app.execute(`return localStorage.getItem("flow-data-${ROAD_CANVAS}")`));
    assert.deepEqual(saved.nodes[0].data.messages, [...EARLIER, { role: "user", content: "a long answer please" }, { role: "assistant", content: "" }]);

    app = await w.launch();
    await showCanvas(app);
    const { flow } = await storedCanvas(app);
    assert.deepEqual(flow, saved);
    const shown = await app.execute(`return document.querySelector(arguments[0]).textContent`, nodeSelector("a"));
    assert.ok(shown.includes("Everything saved before.") && shown.includes("a long answer please"), shown);
  });

  it("opens after a SIGKILL mid-answer with what was saved up to the last flush", async () => {
    const steps = gate();
    chat = () => ({ pieces: ["First piece ", "second piece ", "third piece"], between: steps.wait });
    w = await startWorkspace({ origins: { openai: provider.origin } });
    let app = await w.launch();
    await seedCanvas(app, { key: KEY, nodes: [chatNode("a", 0, 0, EARLIER)] });
    await ask(app, "a", "stream slowly");
    await app.waitFor(`return document.querySelector(${JSON.stringify(nodeSelector("a"))}).textContent.includes("First piece")`, 30000);
    // The last flush: the question's turn has reached the disk (WebKit keeps values as UTF-16).
    const folder = path.join(w.driver.home, "data", "com.tessik.Zirvanta", "localstorage");
    const onDisk = (text) => fs.readdirSync(folder).some((file) => fs.readFileSync(path.join(folder, file)).includes(Buffer.from(text, "utf16le")));
    for (let i = 0; !onDisk("stream slowly"); i++) {
      if (i > 300) throw new Error("the question never reached the disk");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const [pid, ...others] = w.appProcesses();
    assert.ok(pid && others.length === 0, "the app's one process is found");
    process.kill(pid, "SIGKILL");
    steps.advance();
    steps.advance();

    chat = () => ({ pieces: ["Back ", "again."] });
    app = await w.launch();
    await showCanvas(app);
    // The answer holds what had been written when the app died: nothing, or the piece sent.
    const kept = await storedMessages(app, "a");
    assert.deepEqual(kept.slice(0, 3), [...EARLIER, { role: "user", content: "stream slowly" }]);
    assert.equal(kept.length, 4);
    assert.equal(kept[3].role, "assistant");
    assert.ok(["", "First piece "].includes(kept[3].content), JSON.stringify(kept[3]));
    assert.equal(await app.execute(`return document.querySelector(arguments[0])`, `${nodeSelector("a")} [data-testid="waiting-dots"]`), null);
    await ask(app, "a", "still there?");
    await waitForAnswer(app, "a", "Back again.");
  });

  it("lands ten answers streaming at once, each whole in its own node, while the user drags nodes", async () => {
    const ids = Array.from({ length: 10 }, (_, i) => `n${i}`);
    const steps = gate();
    let arrived = 0;
    let allIn;
    const together = new Promise((resolve) => (allIn = resolve));
    const answerOf = (id) => [`Answer of ${id}: `, "one ", "two ", "three ", "four ", "five ", `end of ${id}.`];
    chat = (question) => {
      if (++arrived === ids.length) allIn();
      return { pieces: answerOf(question.split(" ").at(-1)), before: together, between: steps.wait };
    };
    w = await startWorkspace({ origins: { openai: provider.origin } });
    const app = await w.launch();
    await seedCanvas(app, { key: KEY, nodes: ids.map((id, i) => chatNode(id, (i % 5) * 440, Math.floor(i / 5) * 460)) });
    for (const id of ids) await ask(app, id, `question for ${id}`);
    await together;

    // Drag nodes of the first row by their headers while the pieces come, a step of pieces per
    // drag; from the right, as the chat sidebar that a selected node opens covers the left.
    const moved = ["n4", "n3", "n2"];
    for (const id of moved) {
      const header = await find(app, `${nodeSelector(id)} [data-slot=card] > div`);
      await app.post("/actions", {
        actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
          { type: "pointerMove", origin: { [ELEMENT]: header }, x: -40, y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin: { [ELEMENT]: header }, x: -30, y: 10, duration: 50 },
          { type: "pointerMove", origin: { [ELEMENT]: header }, x: 0, y: 40, duration: 100 },
          { type: "pointerUp", button: 0 },
        ] }],
      });
      steps.advance();
    }
    // Then the rest of the pieces, a step at a time, until every stream has ended.
    const ended = () =>
      app.execute(`return arguments[0].every((id) => document.querySelector('.react-flow__node[data-id="' + id + '"]').textContent.includes("end of " + id + "."))`, ids);
    for (let i = 0; !(await ended()); i++) {
      if (i > 600) throw new Error("the answers never ended");
      steps.advance();
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    for (const id of ids) await waitForAnswer(app, id, answerOf(id).join(""));
    const { flow } = await storedCanvas(app);
    for (const [i, id] of ids.entries()) {
      const node = flow.nodes.find((candidate) => candidate.id === id);
      assert.deepEqual(node.data.messages, [{ role: "user", content: `question for ${id}` }, { role: "assistant", content: answerOf(id).join("") }], id);
      const start = { x: (i % 5) * 440, y: Math.floor(i / 5) * 460 };
      assert.equal(node.position.x !== start.x || node.position.y !== start.y, moved.includes(id), `${id} at ${JSON.stringify(node.position)}`);
    }
  });
});
