// A chat turn when the provider fails it: the connection cut mid-answer, a refusal (401, 429,
// 500), an error event mid-stream, a stall, a malformed line. Each time the user sees a clear
// error on the node, the question comes back to the input box, the conversation saved before is
// untouched, and the next question is answered.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { ask, chatNode, clearText, nodeSelector, seedCanvas, startScriptedProvider, startWorkspace, storedMessages, waitForAnswer, waitForChatError } from "./roads.mjs";

const KEY = "sk-road-faults";
const STALL_SECONDS = 2;
const EARLIER = [
  { role: "user", content: "What is kept?" },
  { role: "assistant", content: "Everything saved before." },
];

const refusal = (message) => JSON.stringify({ error: { message, type: "invalid_request_error" } });

const FAULTS = [
  ["the connection is cut mid-answer", { pieces: ["Half an "], end: "drop" }, /connection closed before the whole answer arrived/],
  ["the key is refused (401)", { status: 401, body: refusal("Incorrect API key provided.") }, /Provider request failed \(401 Unauthorized\): .*Incorrect API key provided\./],
  ["the rate limit is reached (429)", { status: 429, body: refusal("Rate limit reached for requests") }, /Provider request failed \(429 Too Many Requests\): .*Rate limit reached/],
  ["the provider fails (500)", { status: 500, body: "upstream exploded" }, /Provider request failed \(500 Internal Server Error\): upstream exploded/],
  ["an error event comes mid-stream", { pieces: ["Partly "], end: "error-event", error: { message: "The server had an error while processing your request." } }, /openai Error: .*had an error while processing your request/],
  ["the provider stalls", { pieces: ["Waiting "], end: "stall" }, new RegExp(`the server sent nothing for ${STALL_SECONDS} seconds`)],
];

describe("a chat turn the provider fails", () => {
  let provider;
  let w;
  before(async () => {
    provider = await startScriptedProvider({ key: KEY, prefix: "fault" });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
  });

  for (const [fault, played, shown] of FAULTS) {
    it(`shows a clear error when ${fault}, and loses nothing`, async () => {
      provider.behaviour = played;
      w = await startWorkspace({ origins: { openai: provider.origin }, args: [`--test-stall-seconds=${STALL_SECONDS}`] });
      const app = await w.launch();
      await seedCanvas(app, { key: KEY, nodes: [chatNode("a", 0, 0, EARLIER)] });

      await ask(app, "a", "fault: tell me more");
      const text = await waitForChatError(app, "a");
      assert.match(text, /Generation Failed/);
      assert.match(text, shown);
      assert.doesNotMatch(text, new RegExp(KEY));
      assert.equal(await app.execute(`return document.querySelector(arguments[0]).value`, `${nodeSelector("a")} textarea`), "fault: tell me more");
      assert.deepEqual(await storedMessages(app, "a"), EARLIER);

      // The app keeps working: the same node answers the next question.
      await clearText(app, `${nodeSelector("a")} textarea`);
      await ask(app, "a", "and now?");
      await waitForAnswer(app, "a", "Still here.");
      assert.deepEqual(await storedMessages(app, "a"), [...EARLIER, { role: "user", content: "and now?" }, { role: "assistant", content: "Still here." }]);
    });
  }

  it("skips a malformed line of the stream and keeps the rest of the answer", async () => {
    provider.behaviour = { pieces: ["Before"], end: "malformed" };
    w = await startWorkspace({ origins: { openai: provider.origin } });
    const app = await w.launch();
    await seedCanvas(app, { key: KEY, nodes: [chatNode("a", 0, 0, EARLIER)] });
    await ask(app, "a", "fault: a broken line");
    await waitForAnswer(app, "a", "Before after");
    assert.deepEqual(await storedMessages(app, "a"), [...EARLIER, { role: "user", content: "fault: a broken line" }, { role: "assistant", content: "Before after" }]);
    assert.equal(await app.execute(`return document.querySelector(arguments[0])`, `${nodeSelector("a")} [data-testid="chat-error"]`), null);
  });
});
