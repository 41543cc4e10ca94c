// A hostile provider: a 50 MB error body, an SSE line that never ends, and an answer of Markdown
// with `javascript:` links and raw HTML. The first two are cut off and refused with a bounded
// error, the last is drawn inert; the app keeps answering. A local model server's line that
// never ends is cut off the same way. Pictures at other hosts, in an answer or in a canvas, are
// drawn as links and never fetched.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { startFakeLocalModelServer } from "../support/fakeLocalModelServer.mjs";
import {
  ask,
  canvasReady,
  chatNode,
  clearText,
  click,
  importCanvasText,
  nodeSelector,
  pause,
  ROAD_MODEL,
  seedCanvas,
  showCanvas,
  startScriptedProvider,
  startWorkspace,
  storedMessages,
  waitForAnswer,
  waitForChatError,
} from "./roads.mjs";

const KEY = "sk-road-hostile";
const MIB = 1024 * 1024;
const HOSTILE_MARKDOWN = [
  "[click me](javascript:document.title='pwned') and ",
  "[docs](https://example.com/docs)\n\n",
  "<img src=x onerror=\"document.title='pwned'\"><script>document.title='pwned'</script>\n\n",
  "<a href=\"javascript:document.title='pwned'\">raw link</a> <b>bold?</b>\n",
];

describe("a hostile provider", () => {
  let provider;
  let w;
  before(async () => {
    provider = await startScriptedProvider({ key: KEY, prefix: "hostile" });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
  });

  async function start() {
    w = await startWorkspace({ origins: { openai: provider.origin } });
    const app = await w.launch();
    await seedCanvas(app, { key: KEY, nodes: [chatNode("a", 0, 0)] });
    return app;
  }

  async function stillAnswers(app) {
    await clearText(app, `${nodeSelector("a")} textarea`);
    await ask(app, "a", "are you there?");
    await waitForAnswer(app, "a", "Still here.");
  }

  for (const [what, played, shown, longest] of [
    ["a 50 MB error body", { status: 500, body: Buffer.alloc(50 * MIB, "e") }, /^Provider request failed \(500 Internal Server Error\): e+$/, MIB + 100],
    ["an SSE line that never ends", { pieces: ["Start "], end: "endless-line" }, /^The provider's stream sent an event longer than 16 MiB; the answer was stopped\.$/, 200],
  ]) {
    it(`refuses ${what} with a bounded error`, async () => {
      provider.behaviour = played;
      const app = await start();
      await ask(app, "a", "hostile: flood me");
      await waitForChatError(app, "a", 60000);
      const message = await app.execute(`return document.querySelector(arguments[0]).textContent`, `${nodeSelector("a")} [data-testid="chat-error"] .line-clamp-3`);
      assert.match(message, shown, message.slice(0, 200));
      assert.ok(message.length <= longest, `${message.length} characters shown`);
      // Drawn in at most three lines: the node keeps its size.
      const box = await app.execute(`const box = document.querySelector(arguments[0]).getBoundingClientRect(); return box.height`, `${nodeSelector("a")} [data-testid="chat-error"] .line-clamp-3`);
      assert.ok(box < 80, `the error is ${box}px high`);
      assert.deepEqual(await storedMessages(app, "a"), []);
      await stillAnswers(app);
    });
  }

  it("draws a Markdown answer with script links and raw HTML inert", async () => {
    provider.behaviour = { pieces: HOSTILE_MARKDOWN };
    const app = await start();
    const title = await app.execute("return document.title");
    await ask(app, "a", "hostile: some markup");
    await waitForAnswer(app, "a", HOSTILE_MARKDOWN.join(""));
    const drawn = await app.execute(
      `const answer = document.querySelector(arguments[0]);
       return {
         links: [...answer.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]),
         elements: answer.querySelectorAll("img, script, b, iframe, [onerror]").length,
       }`,
      `${nodeSelector("a")} [data-testid="chat-messages"]`,
    );
    assert.equal(drawn.elements, 0);
    assert.ok(drawn.links.every(([, href]) => !/^\s*javascript:/i.test(href ?? "")), JSON.stringify(drawn.links));
    assert.deepEqual(drawn.links.find(([text]) => text === "docs"), ["docs", "https://example.com/docs"]);

    // Clicking the script link runs nothing and hands nothing to the desktop; the real link goes
    // to the desktop's browser, not into the window.
    await click(app, `//*[@data-testid='chat-messages']//a[normalize-space()='click me']`, "xpath");
    await click(app, `//*[@data-testid='chat-messages']//a[normalize-space()='docs']`, "xpath");
    await app.waitFor(`return document.readyState === "complete"`);
    for (let i = 0; i < 100 && !w.entries().some((entry) => entry.launch); i++) await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(await app.execute("return document.title"), title);
    assert.equal(await app.execute("return location.href"), "app://localhost/canvas");
    assert.deepEqual(w.entries().filter((entry) => entry.launch).map((entry) => entry.launch), ["https://example.com/docs"]);
    await stillAnswers(app);
  });
});

// A 1×1 PNG, served by the picture host and carried inline by the answers.
const DOT = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", "base64");
const DOT_URL = `data:image/png;base64,${DOT.toString("base64")}`;

/** A host that counts every request made to it and answers each with a picture. */
async function startPictureHost() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { "Content-Type": "image/png", "Access-Control-Allow-Origin": "*" }).end(DOT);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

/** An answer with a picture at `host` inline, inside a link and by reference, and one inline picture. */
const picturesAt = (host) => [
  `Inline ![inline cat](${host}/inline.png) and `,
  `[![linked cat](${host}/linked.png)](https://example.com/site) and `,
  `![reference cat][pic] and ![dot](${DOT_URL})\n\n`,
  `[pic]: ${host}/reference.png\n`,
];

const expectedLinks = (host) => [
  ["inline cat", `${host}/inline.png`],
  ["linked cat", "https://example.com/site"],
  ["reference cat", `${host}/reference.png`],
];

/** The links and pictures drawn in chat node `id`, once its inline picture has decoded. */
async function drawnPictures(app, id) {
  const messages = `${nodeSelector(id)} [data-testid="chat-messages"]`;
  await app.waitFor(`const image = document.querySelector(${JSON.stringify(`${messages} img`)}); return !!image && image.complete && image.naturalWidth === 1`);
  return app.execute(
    `const answer = document.querySelector(arguments[0]);
     return {
       links: [...answer.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]),
       pictures: [...answer.querySelectorAll("img")].map((image) => image.getAttribute("src")),
     }`,
    messages,
  );
}

describe("pictures at other hosts", () => {
  let provider;
  let host;
  let w;
  before(async () => {
    provider = await startScriptedProvider({ key: KEY, prefix: "pictures" });
    host = await startPictureHost();
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await provider?.close();
    await host?.close();
  });

  it("in an answer are drawn as links, fetched by nobody, and open in the desktop's browser", async () => {
    const pieces = picturesAt(host.origin);
    provider.behaviour = { pieces };
    w = await startWorkspace({ origins: { openai: provider.origin } });
    const app = await w.launch();
    await seedCanvas(app, { key: KEY, nodes: [chatNode("a", 0, 0)] });
    await ask(app, "a", "pictures: show me");
    await waitForAnswer(app, "a", pieces.join(""));
    const drawn = await drawnPictures(app, "a");
    assert.deepEqual(drawn.links, expectedLinks(host.origin));
    assert.deepEqual(drawn.pictures, [DOT_URL]);
    // A picture fetched on drawing would have reached the host by now: the inline one has decoded.
    await pause(1000);
    assert.deepEqual(host.requests, []);

    await click(app, `//*[@data-testid='chat-messages']//a[normalize-space()='inline cat']`, "xpath");
    for (let i = 0; i < 100 && !w.entries().some((entry) => entry.launch); i++) await pause(50);
    assert.deepEqual(w.entries().filter((entry) => entry.launch).map((entry) => entry.launch), [`${host.origin}/inline.png`]);
    assert.equal(await app.execute("return location.href"), "app://localhost/canvas");
    assert.deepEqual(host.requests, []);
  });

  it("in a stored canvas and in an imported one are drawn as links and fetched by nobody", async () => {
    const answer = picturesAt(host.origin).join("");
    const messages = [{ role: "user", content: "q" }, { role: "assistant", content: answer }];
    w = await startWorkspace();
    const app = await w.launch();
    await seedCanvas(app, { nodes: [chatNode("stored", 0, 0, messages)] });
    assert.deepEqual((await drawnPictures(app, "stored")).links, expectedLinks(host.origin));

    await importCanvasText(app, "pictures.json", JSON.stringify({ title: "Pictures", nodes: [chatNode("imported", 0, 0, messages)], edges: [] }));
    await app.waitFor(`return JSON.parse(localStorage.getItem("zirvant-workspace")).state.canvases.some((canvas) => canvas.title.endsWith("(Imported)"))`);
    await canvasReady(app);
    const drawn = await drawnPictures(app, "imported");
    assert.deepEqual(drawn.links, expectedLinks(host.origin));
    assert.deepEqual(drawn.pictures, [DOT_URL]);
    await pause(1000);
    assert.deepEqual(host.requests, []);
  });
});

describe("a hostile local model server", () => {
  let local;
  let w;
  before(async () => {
    local = await startFakeLocalModelServer({ models: ["phi"] });
  });
  after(async () => {
    await w?.close();
    await local?.close();
  });

  it("refuses a line that never ends with an error naming the limit, and reads no further", async () => {
    w = await startWorkspace({ origins: { local_model_server: local.origin } });
    const app = await w.launch();
    await seedCanvas(app, { nodes: [{ ...chatNode("a", 0, 0), data: { ...chatNode("a", 0, 0).data, model: "phi" } }] });
    const phi = { id: "phi", name: "phi", provider: "ollama", modelId: "phi", enabled: true, capabilities: ["chat"] };
    await app.execute(`localStorage.setItem("zirvant-models", arguments[0]); return null`, JSON.stringify({ state: { models: [ROAD_MODEL, phi] }, version: 0 }));
    await showCanvas(app);
    local.state.endlessChat = true;
    await ask(app, "a", "flood me");
    const message = await waitForChatError(app, "a", 60000);
    assert.match(message, /The local model server sent a line longer than 16 MiB; the rest was not read\./, message.slice(0, 200));
    // The page cancels the body: the server is cut off long before its 1 GiB line is sent.
    for (let i = 0; i < 200 && !local.state.endless.cut; i++) await pause(50);
    assert.ok(local.state.endless.cut, `the answer's body was not cancelled (${local.state.endless.sent} bytes sent)`);
    assert.deepEqual(await storedMessages(app, "a"), []);

    local.state.endlessChat = false;
    await clearText(app, `${nodeSelector("a")} textarea`);
    await ask(app, "a", "are you there?");
    await waitForAnswer(app, "a", "Hello from the local model.");
  });
});
