// A provider key from a new user's first start: a built-in provider's and a custom provider's
// keys verified and kept in a real keyring across a restart, the custom provider's key gone with
// it; and a keyring that is locked or whose daemon is gone, where nothing is reported stored.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startFakeOpenAiProvider } from "../support/fakeOpenAiProvider.mjs";
import { addCustomProvider, click, openProvidersTab, startWorkspace, textOf, type } from "./roads.mjs";

const OPENAI_KEY = "sk-road-openai-1";
const GATEWAY_KEY = "gw-road-key-2";

/** An expression: the provider's row shows it configured with a verified key. */
const configured = (id) =>
  `(document.querySelector('[data-provider="${id}"]')?.textContent ?? "").includes("models active") && !!document.querySelector('[data-provider="${id}"] img[alt="Verified"]')`;

async function saveBuiltInKey(app, id, key) {
  await click(app, `[data-provider="${id}"] [data-slot="accordion-trigger"]`);
  await type(app, `#key-${id}`, key);
  await click(app, `//*[@data-provider='${id}']//button[contains(., 'Verify & Save')]`, "xpath");
}

describe("a provider key", () => {
  let openai;
  let gateway;
  let w;
  before(async () => {
    openai = await startFakeOpenAiProvider({ key: OPENAI_KEY, models: [{ id: "gpt-road", name: "GPT Road" }] });
    gateway = await startFakeOpenAiProvider({ key: GATEWAY_KEY, models: [{ id: "gw-chat", name: "Gateway Chat" }] });
  });
  afterEach(async () => {
    await w?.close();
    w = null;
  });
  after(async () => {
    await openai?.close();
    await gateway?.close();
  });

  it("is verified and stored for a built-in and a custom provider, kept across a restart, and gone with its provider", async () => {
    w = await startWorkspace({ origins: { openai: openai.origin } });
    let app = await w.launch();
    await openProvidersTab(app);
    await saveBuiltInKey(app, "openai", OPENAI_KEY);
    await app.waitFor(`return ${configured("openai")}`);
    const custom = await addCustomProvider(app, { name: "Road Gateway", baseUrl: `${gateway.origin}/v1`, key: GATEWAY_KEY });
    assert.match(custom.id, /^custom:[0-9a-f-]{36}$/);
    assert.equal(w.storedSecret("openai"), OPENAI_KEY);
    assert.equal(w.storedSecret(custom.id), GATEWAY_KEY);
    // Each key went only to its own provider.
    assert.ok(openai.requests.every((request) => request.authorization === `Bearer ${OPENAI_KEY}`));
    assert.ok(gateway.requests.every((request) => request.authorization === `Bearer ${GATEWAY_KEY}`));

    app = await w.launch();
    await openProvidersTab(app);
    await app.waitFor(`return ${configured("openai")} && ${configured(custom.id)}`);
    assert.deepEqual(await app.execute(`return JSON.parse(localStorage.getItem("zirvant-custom-providers")).state.providers`), [custom]);

    await click(app, `[data-provider="${custom.id}"] [data-slot="accordion-trigger"]`);
    await click(app, `//*[@data-provider='${custom.id}']//button[contains(., 'Remove provider')]`, "xpath");
    await click(app, "//*[@role='dialog']//button[normalize-space()='Remove']", "xpath");
    await app.waitFor(`return !document.querySelector('[data-provider^="custom:"]')`);
    assert.equal(w.storedSecret(custom.id), null);
    assert.equal(w.storedSecret("openai"), OPENAI_KEY);
    assert.deepEqual(await app.execute(`return JSON.parse(localStorage.getItem("zirvant-custom-providers")).state.providers`), []);

    app = await w.launch();
    await openProvidersTab(app);
    await app.waitFor(`return ${configured("openai")}`);
    assert.equal(await app.execute(`return document.querySelectorAll('[data-provider^="custom:"]').length`), 0);
  });

  for (const [fault, activation, breakKeyring] of [
    ["locked", true, (workspace) => workspace.lockKeyring()],
    ["gone", false, (workspace) => workspace.keyring.stopDaemon()],
  ]) {
    it(`is not reported stored when the keyring is ${fault}`, async () => {
      w = await startWorkspace({ origins: { openai: openai.origin }, activation });
      let app = await w.launch();
      await openProvidersTab(app);
      await breakKeyring(w);

      await saveBuiltInKey(app, "openai", OPENAI_KEY);
      await app.waitFor(`return !!document.querySelector('[data-provider="openai"] [role="alert"]')`, 30000);
      const said = await app.execute(textOf('[data-provider="openai"] [role="alert"]'));
      assert.match(said, /keyring|secure storage/i, said);
      assert.doesNotMatch(said, new RegExp(OPENAI_KEY));
      assert.match(await app.execute(textOf('[data-provider="openai"]')), /Setup required/);
      // The key was good: the provider saw it, and only the store refused it.
      assert.ok(openai.requests.some((request) => request.authorization === `Bearer ${OPENAI_KEY}`));

      await click(app, "//button[contains(., 'Add custom OpenAI-compatible provider')]", "xpath");
      await type(app, "#custom-provider-name", "Road Gateway");
      await type(app, "#custom-provider-baseUrl", `${gateway.origin}/v1`);
      await type(app, "#custom-provider-key", GATEWAY_KEY);
      await click(app, "//button[contains(., 'Verify & save')]", "xpath");
      await app.waitFor(`return /keyring|secure storage/i.test(document.querySelector('[role="dialog"]')?.textContent ?? "")`, 30000);
      assert.deepEqual(await app.execute(`return JSON.parse(localStorage.getItem("zirvant-custom-providers") ?? '{"state":{"providers":[]}}').state.providers`), []);

      app = await w.launch();
      await openProvidersTab(app);
      await app.waitFor(`${textOf('[data-provider="openai"]')}.includes("Setup required")`);
      assert.equal(await app.execute(`return document.querySelectorAll('img[alt="Verified"]').length`), 0);
      if (fault === "locked") assert.equal(w.storedSecret("openai"), null);
    });
  }
});
