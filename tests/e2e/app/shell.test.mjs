// The real app: window, origin, storage across runs, routes, and the bridge end to end.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { appProcessesOf, startDriver } from "./webdriver.mjs";

describe("the app window and its page", () => {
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

  it("opens one window titled Zirvanta, 1200 × 650, on the app origin", async () => {
    assert.equal(await app.title(), "Zirvanta");
    const rect = await app.rect();
    assert.equal(rect.width, 1200);
    assert.equal(rect.height, 650);
    assert.equal(await app.url(), "app://localhost/");
    assert.equal(await app.execute("return location.origin"), "app://localhost");
  });

  it("serves the start page for a route, so a reload keeps it", async () => {
    const now = new Date().toISOString();
    const workspace = { state: { canvases: [{ id: "c1", title: "Kept", createdAt: now, updatedAt: now, nodesCount: 0 }], activeCanvasId: "c1" }, version: 0 };
    await app.execute(`localStorage.setItem("zirvant-workspace", ${JSON.stringify(JSON.stringify(workspace))}); return null`);
    const shows = { "/canvas": ".react-flow__pane", "/settings": '[data-page="settings"]' };
    for (const [route, selector] of Object.entries(shows)) {
      await app.execute(`history.pushState({}, "", ${JSON.stringify(route)}); location.reload(); return null`);
      await app.waitFor(`return document.readyState === 'complete' && !!document.querySelector(${JSON.stringify(selector)})`);
      assert.equal(await app.execute("return location.pathname"), route);
    }
    await app.navigate("app://localhost/");
    await app.waitFor("return !!window.__ZIRVANTA__");
  });

  it("refuses navigation away from the app origin", async () => {
    await app.execute("location.href = 'https://example.invalid/'; return null");
    await app.execute("location.href = 'file:///etc/hostname'; return null");
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await app.execute("return location.origin"), "app://localhost");
  });

  it("rejects an unknown command with a plain string naming it", async () => {
    const answer = await app.run(`
      try { await window.__ZIRVANTA__.invoke("stream_text ", {}); return "resolved"; }
      catch (error) { return [typeof error, error]; }`);
    assert.deepEqual(answer.value, ["string", "Command stream_text  not found"]);
  });

  it("reports an argument error through the real bridge", async () => {
    const answer = await app.run(`
      try { await window.__ZIRVANTA__.invoke("get_api_key", {}); return "resolved"; }
      catch (error) { return error; }`);
    assert.equal(answer.value, "invalid args `provider` for command `get_api_key`: command get_api_key missing required key provider");
  });

  it("refuses a platform service that holds no grant", async () => {
    const answer = await app.run(`
      try { await window.__ZIRVANTA__.invoke("plugin:updater|check", {}); return "resolved"; }
      catch (error) { return error; }`);
    assert.equal(answer.value, "Command plugin:updater|check not allowed by ACL");
  });

  it("answers calls in the order their tasks finish", async () => {
    const answer = await app.run(`
      const order = [];
      const bridge = window.__ZIRVANTA__;
      await Promise.all([
        bridge.invoke("test_sleep", { ms: 800, value: "slow" }).then((v) => order.push(v)),
        bridge.invoke("test_sleep", { ms: 0, value: "fast" }).then((v) => order.push(v)),
      ]);
      return order;`);
    assert.deepEqual(answer.value, ["fast", "slow"]);
  });

  it("delivers each command's events in order, before its reply, however many batches they fill", async () => {
    // 1,000 small events fit one batch; 600 of 2 kB each fill many, and two such commands run at once.
    const cases = [
      { event: "e2e-tick", count: 1000, pad: 0 },
      { event: "e2e-wide", count: 600, pad: 2000 },
      { event: "e2e-wide-too", count: 600, pad: 2000 },
    ];
    const answer = await app.run(`
      const bridge = window.__ZIRVANTA__;
      return Promise.all(${JSON.stringify(cases)}.map(async ({ event, count, pad }) => {
        const seen = [];
        const handler = bridge.transformCallback((e) => seen.push(e.payload));
        await bridge.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
        const answered = await bridge.invoke("test_emit_events", { event, count, pad });
        const atReply = seen.length;
        const exact = (payload, index) =>
          pad === 0 ? payload === index : payload[0] === index && payload[1] === "x".repeat(pad);
        return { answered, atReply, inOrder: seen.every(exact) };
      }));`);
    assert.deepEqual(answer.value, cases.map(({ count }) => ({ answered: count, atReply: count, inOrder: true })));
  });

  it("answers a service call made on the main thread only after the event it sent", async () => {
    // Two hundred emits at once: the first event's batch is still in the page when the later
    // calls arrive, so their events and replies wait behind it, in order.
    const answer = await app.run(`
      const bridge = window.__ZIRVANTA__;
      const seen = [];
      const handler = bridge.transformCallback((e) => seen.push(e.payload));
      await bridge.invoke("plugin:event|listen", { event: "e2e-echo", target: { kind: "Any" }, handler });
      const seenAtReply = await Promise.all(Array.from({ length: 200 }, (_, i) =>
        bridge.invoke("plugin:event|emit", { event: "e2e-echo", payload: i }).then(() => seen.includes(i))));
      return { everyEventBeforeItsReply: seenAtReply.every(Boolean), inOrder: seen.length === 200 && seen.every((p, i) => p === i) };`);
    assert.deepEqual(answer.value, { everyEventBeforeItsReply: true, inOrder: true });
  });

  it("lets go of each batch of events once the page has run it", async () => {
    // 300 MB of events cross the queue; a batch kept after the page ran it stays in the app's
    // own process, which would grow by that much (twice: the text and the call's copy of it).
    const [pid] = appProcessesOf(driver.home);
    const residentMiB = () => Number(/^Rss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;
    const send = (calls) => app.run(`
      const bridge = window.__ZIRVANTA__;
      if (!window.__bulk) {
        window.__bulk = { seen: 0 };
        const handler = bridge.transformCallback(() => window.__bulk.seen++);
        await bridge.invoke("plugin:event|listen", { event: "e2e-bulk", target: { kind: "Any" }, handler });
      }
      window.__bulk.seen = 0;
      for (let i = 0; i < ${calls}; i++) await bridge.invoke("test_emit_events", { event: "e2e-bulk", count: 300, pad: 100000 });
      return window.__bulk.seen;`);
    assert.equal((await send(1)).value, 300); // the queue's working memory, before the count starts
    const before = residentMiB();
    assert.equal((await send(10)).value, 3000);
    const grown = residentMiB() - before;
    assert.ok(grown < 100, `the app's process grew by ${grown.toFixed(0)} MiB over 300 MB of events`);
  });

  it("runs the web process with JavaScript's heap held to about twice what is live", () => {
    // JavaScriptCore's default on a machine of 16 GB or more lets the heap grow to four times
    // that before a full collection; a few minutes of canvases and streams held the web process
    // at up to three and a half times its start. A value set in the environment is kept.
    const [pid] = appProcessesOf(driver.home);
    const children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/);
    const [web] = children.filter((id) => fs.readFileSync(`/proc/${id}/comm`, "utf8").startsWith("WebKitWebProces"));
    assert.ok(web, "the web process was not found");
    const expected = `JSC_heapGrowthMaxIncrease=${process.env.JSC_heapGrowthMaxIncrease ?? "1"}`;
    assert.ok(fs.readFileSync(`/proc/${web}/environ`, "utf8").split("\0").includes(expected));
  });

  it("gives a call without this run's key no answer", async () => {
    const answer = await app.run(`
      const raw = window.webkit.messageHandlers.zirvanta;
      const reply = await raw.postMessage({ key: "not-the-key", cmd: "get_api_key", payload: JSON.stringify({ provider: "openai" }) });
      return reply === undefined ? "no answer" : reply;`);
    assert.equal(answer.value, "no answer");
    assert.match(driver.stderr(), /dropped a page call/);
  });
});

describe("storage across runs", () => {
  it("keeps a local-storage value set in one run for the next", async () => {
    const driver = await startDriver();
    try {
      const first = await driver.newSession();
      await first.execute("localStorage.setItem('e2e-kept', 'across runs'); return null");
      await first.close();
      const second = await driver.newSession();
      assert.equal(await second.execute("return localStorage.getItem('e2e-kept')"), "across runs");
      await second.close();
    } finally {
      await driver.close();
    }
  });
});
