// Settings › Providers in the real app: a key verified against a fake provider and kept in a real
// keyring across a restart, a custom provider and a model from its list, and the local model
// server's pulls (one finished, one cancelled) whose models stay in the catalogue after a restart.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDriver } from "./webdriver.mjs";
import { startFakeLocalModelServer } from "../support/fakeLocalModelServer.mjs";
import { startFakeOpenAiProvider } from "../support/fakeOpenAiProvider.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const KEY = "sk-test-12345";

async function find(app, selector, using = "css selector") {
  return (await app.post("/element", { using, value: selector }))[ELEMENT];
}

/**
 * Clicks as the user does, the element first scrolled to the middle of the view. WebKitWebDriver
 * sometimes refuses a visible element of the settings page as not interactable; the element's
 * own click then stands in.
 */
async function click(app, selector, using) {
  const element = await find(app, selector, using);
  const handle = { [ELEMENT]: element };
  await app.execute(`arguments[0].scrollIntoView({ block: "center" })`, handle);
  try {
    await app.post(`/element/${element}/click`);
  } catch (error) {
    if (!/not interactable|click intercepted/.test(String(error))) throw error;
    await app.execute(`arguments[0].click()`, handle);
  }
}

async function type(app, selector, text) {
  await app.post(`/element/${await find(app, selector)}/value`, { text });
}

/** A script body returning the text of `selector`, to which a condition may be appended. */
const textOf = (selector) => `return (document.querySelector(${JSON.stringify(selector)})?.textContent ?? "")`;

async function openProvidersTab(app) {
  await app.navigate("app://localhost/settings");
  await app.waitFor(`return !!document.querySelector('[data-page="settings"]')`);
  await click(app, "//*[@role='tab'][contains(., 'Providers')]", "xpath");
  await app.waitFor(`return !!document.querySelector('[data-testid="providers-settings"]')`);
}

const storedModels = (app) => app.execute(`return JSON.parse(localStorage.getItem("zirvant-models") ?? "null")?.state?.models ?? []`);

describe("the Providers tab in the app", () => {
  let driver;
  let provider;
  let local;
  let folder;
  let args;

  before(async () => {
    provider = await startFakeOpenAiProvider({ key: KEY, models: [{ id: "fake-chat", name: "Fake Chat", context_length: 4096 }] });
    local = await startFakeLocalModelServer({ models: ["phi"] });
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-providers-"));
    const origins = path.join(folder, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: provider.origin, local_model_server: local.origin }));
    args = [`--test-provider-origins=${origins}`];
    driver = await startDriver({ keyring: true });
  });
  after(async () => {
    await driver?.close();
    await provider?.close();
    await local?.close();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  it("verifies a key, stores it in the keyring, and finds it there after a restart", async () => {
    let app = await driver.newSession(args);
    try {
      await openProvidersTab(app);
      await click(app, '[data-provider="openai"] [data-slot="accordion-trigger"]');
      await type(app, "#key-openai", `  ${KEY} `);
      await click(app, "//*[@data-provider='openai']//button[contains(., 'Verify & Save')]", "xpath");
      await app.waitFor(`${textOf('[data-provider="openai"]')}.includes("0 models active")`);
      assert.deepEqual(
        provider.requests.filter((request) => request.path === "/v1/models").map((request) => request.authorization),
        [`Bearer ${KEY}`],
      );
    } finally {
      await app.close();
    }
    app = await driver.newSession(args);
    try {
      await openProvidersTab(app);
      await app.waitFor(`${textOf('[data-provider="openai"]')}.includes("0 models active")`);
      assert.equal(await app.execute(`return document.querySelector('[data-provider="openai"] img[alt="Verified"]') !== null`), true);
      assert.match(await app.execute(textOf('[data-provider="claude"]')), /Setup required/);
    } finally {
      await app.close();
    }
  });

  it("adds a custom provider and a chat model from its list", async () => {
    const app = await driver.newSession(args);
    try {
      await openProvidersTab(app);
      await click(app, "//button[contains(., 'Add custom OpenAI-compatible provider')]", "xpath");
      await type(app, "#custom-provider-name", "Gateway");
      await type(app, "#custom-provider-baseUrl", `${provider.origin}/v1/`);
      await type(app, "#custom-provider-key", KEY);
      await click(app, "//button[contains(., 'Verify & save')]", "xpath");
      await app.waitFor(`return [...document.querySelectorAll('[data-provider^="custom:"]')].some((p) => p.textContent.includes("0 models active"))`);
      const providers = await app.execute(`return JSON.parse(localStorage.getItem("zirvant-custom-providers")).state.providers`);
      assert.equal(providers.length, 1);
      assert.equal(providers[0].name, "Gateway");
      assert.equal(providers[0].baseUrl, `${provider.origin}/v1`);

      await click(app, "//*[starts-with(@data-provider, 'custom:')]//button[contains(., 'Add model')]", "xpath");
      await app.waitFor(`return !!document.querySelector('[role="dialog"] [role="combobox"]')`);
      await click(app, '[role="dialog"] [role="combobox"]');
      await app.waitFor(`return [...document.querySelectorAll('[cmdk-item]')].some((item) => item.textContent.includes("Fake Chat"))`);
      await click(app, "//*[@cmdk-item][contains(., 'Fake Chat')]", "xpath");
      await click(app, "//*[@role='dialog']//button[normalize-space()='Add model']", "xpath");
      await app.waitFor(`return !document.querySelector('[role="dialog"]')`);
      const models = await storedModels(app);
      assert.deepEqual(
        models.filter((model) => model.provider === providers[0].id),
        [{ id: `${providers[0].id}::fake-chat`, name: "Fake Chat", modelId: "fake-chat", provider: providers[0].id, contextLength: 4096, capabilities: ["chat"], enabled: true }],
      );
      await app.waitFor(`return [...document.querySelectorAll('[data-provider^="custom:"]')].some((p) => p.textContent.includes("1 models active"))`);
    } finally {
      await app.close();
    }
  });

  it("pulls a local model with progress, cancels another, and keeps the local models after a restart", async () => {
    let app = await driver.newSession(args);
    try {
      await openProvidersTab(app);
      await app.waitFor(`${textOf('[data-testid="local-server-summary"]')}.startsWith("1 Models Installed")`);
      const pullField = 'input[placeholder="Pull model (e.g. llama3)"]';

      await type(app, pullField, "llama3");
      await click(app, "//button[normalize-space()='Download']", "xpath");
      await app.waitFor(`${textOf('[data-testid="pull-status"]')} === "downloading • 1 KB / 2 KB"`);
      await app.waitFor(`return document.querySelector('[data-testid="pull-bar"]').style.width === "50%"`);
      local.finishPull("llama3");
      await app.waitFor(`${textOf('[data-testid="local-server-summary"]')}.startsWith("2 Models Installed")`);

      await app.waitFor(`return !!document.querySelector(${JSON.stringify(pullField)})`);
      await type(app, pullField, "big-model");
      await click(app, "//button[normalize-space()='Download']", "xpath");
      await app.waitFor(`${textOf('[data-testid="pull-status"]')}.startsWith("downloading")`);
      await click(app, "//button[normalize-space()='Stop']", "xpath");
      await app.waitFor(`${textOf('[data-testid="pull-status"]')}.startsWith("Cancelled")`);
      for (let i = 0; !local.state.abandoned.includes("big-model"); i++) {
        if (i > 300) throw new Error("the fake server never saw the pull abandoned");
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await app.waitFor(`return document.querySelector(${JSON.stringify(pullField)})?.value === "big-model"`);

      const pageRequests = local.state.requests.filter((request) => request.method !== "OPTIONS");
      assert.ok(pageRequests.length > 0);
      assert.ok(pageRequests.every((request) => request.origin === "app://localhost"), JSON.stringify(pageRequests.map((r) => r.origin)));
      const localIds = (await storedModels(app)).filter((model) => model.provider === "ollama").map((model) => model.id);
      assert.deepEqual(localIds, ["phi", "llama3"]);
    } finally {
      await app.close();
    }

    // With the server gone at start, the catalogue still offers the models of the last sync.
    await local.close();
    app = await driver.newSession(args);
    try {
      await app.waitFor(`return document.readyState === "complete"`);
      const localIds = (await storedModels(app)).filter((model) => model.provider === "ollama").map((model) => model.id);
      assert.deepEqual(localIds, ["phi", "llama3"]);
      await openProvidersTab(app);
      await app.waitFor(`return !!document.querySelector('[data-testid="local-server-missing"]')`);
    } finally {
      await app.close();
      local = null;
    }
  });
});
