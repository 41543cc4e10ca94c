// The test build's provider origins: read from the file its switch names and offered to the page;
// without the switch the page sees no such value.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDriver } from "./webdriver.mjs";

describe("provider origins of a test build", () => {
  let driver;
  let folder;
  before(async () => {
    driver = await startDriver();
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-origins-"));
  });
  after(async () => {
    await driver?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it("offers the page every origin, the named ones replaced", async () => {
    const file = path.join(folder, "origins.json");
    fs.writeFileSync(file, JSON.stringify({ openai: "http://127.0.0.1:4100/", local_model_server: "http://127.0.0.1:4101" }));
    const app = await driver.newSession([`--test-provider-origins=${file}`]);
    try {
      const seen = await app.execute(`const o = window.__ZIRVANTA_TEST_ORIGINS__; return [Object.isFrozen(o), o]`);
      assert.deepEqual(seen, [true, {
        openai: "http://127.0.0.1:4100",
        groq: "https://api.groq.com",
        deepseek: "https://api.deepseek.com",
        perplexity: "https://api.perplexity.ai",
        openrouter: "https://openrouter.ai",
        anthropic: "https://api.anthropic.com",
        gemini: "https://generativelanguage.googleapis.com",
        local_model_server: "http://127.0.0.1:4101",
      }]);
    } finally {
      await app.close().catch(() => {});
    }
  });

  it("offers nothing without the switch", async () => {
    const app = await driver.newSession();
    try {
      assert.equal(await app.execute(`return typeof window.__ZIRVANTA_TEST_ORIGINS__`), "undefined");
    } finally {
      await app.close().catch(() => {});
    }
  });
});
