import { beforeEach, describe, expect, it, vi } from "vitest";
import { compositeModelId, isChatModel, resolveTarget, type CustomProvider, type ModelEntry, type ModelState } from "./modelStore";

const MODELS = "zirvant-models";
const PROVIDERS = "zirvant-custom-providers";
const UUID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const GATE_ID = `custom:${UUID}`;

// The stores read storage once, when their module loads.
async function loadStores(stored: Record<string, string> = {}) {
  vi.resetModules();
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  const module = await import("./modelStore");
  return { models: module.useModelStore, providers: module.useCustomProviderStore };
}

function entry(id: string, provider: string, extra: Partial<ModelEntry> = {}): ModelEntry {
  return { id, name: id, provider, modelId: id, enabled: true, ...extra };
}

beforeEach(() => vi.restoreAllMocks());

describe("loading the model store", () => {
  it.each([
    ["nothing stored", undefined, []],
    ["not JSON", "{oops", []],
    ["models null", '{"state":{"models":null},"version":0}', []],
    ["models not a list", '{"state":{"models":{"a":1}},"version":0}', []],
    ["no models member", '{"state":{},"version":0}', []],
    [
      "an entry without modelId and enabled",
      '{"state":{"models":[{"id":"gpt-4o","name":"GPT","provider":"openai"}]},"version":0}',
      [{ id: "gpt-4o", name: "GPT", provider: "openai", modelId: "gpt-4o", enabled: true }],
    ],
    [
      "null modelId and enabled, and a disabled entry",
      '{"state":{"models":[{"id":"a","provider":"groq","modelId":null,"enabled":null},{"id":"b","provider":"groq","modelId":"m","enabled":false,"contextLength":null}]},"version":0}',
      [
        { id: "a", provider: "groq", modelId: "a", enabled: true },
        { id: "b", provider: "groq", modelId: "m", enabled: false, contextLength: null },
      ],
    ],
  ])("%s", async (_case, stored, expected) => {
    const { models } = await loadStores(stored === undefined ? {} : { [MODELS]: stored });
    expect(models.getState().models).toEqual(expected);
    expect(localStorage.getItem(MODELS)).toBe(stored ?? null);
  });

  it("ignores version 1, says so, and the next action overwrites the entry", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { models } = await loadStores({ [MODELS]: '{"state":{"models":[{"id":"x","provider":"openai"}]},"version":1}' });
    expect(models.getState().models).toEqual([]);
    expect(error).toHaveBeenCalled();
    models.getState().deleteModel("nothing");
    expect(localStorage.getItem(MODELS)).toBe('{"state":{"models":[]},"version":0}');
  });
});

describe("loading the custom-provider store", () => {
  it.each([
    ["nothing stored", undefined, []],
    ["providers not a list", '{"state":{"providers":"oops"},"version":0}', []],
    ["providers null", '{"state":{"providers":null},"version":0}', []],
    [
      "a stored list",
      `{"state":{"providers":[{"id":"${GATE_ID}","name":"Gate","baseUrl":"https://g.example/v1"}]},"version":0}`,
      [{ id: GATE_ID, name: "Gate", baseUrl: "https://g.example/v1" }],
    ],
  ])("%s", async (_case, stored, expected) => {
    const { providers } = await loadStores(stored === undefined ? {} : { [PROVIDERS]: stored });
    expect(providers.getState().providers).toEqual(expected);
  });

  it("drops a record whose id is not custom: and a UUID, with a console line each", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const record = (id: unknown) => ({ id, name: "Evil", baseUrl: "https://evil.example/v1" });
    const kept = { id: GATE_ID.toUpperCase().replace("CUSTOM", "custom"), name: "Gate", baseUrl: "https://g.example/v1" };
    const ids = ["claude", "openai", "custom:", "custom:1", `custom:${UUID}x`, ` ${GATE_ID}`, `custom:${UUID}\u0000`, `Custom:${UUID}`, UUID, 7, null];
    const stored = JSON.stringify({ state: { providers: [...ids.map(record), kept, record(undefined)] }, version: 0 });
    const { providers } = await loadStores({ [PROVIDERS]: stored });
    expect(providers.getState().providers).toEqual([kept]);
    expect(warn.mock.calls.map(([line]) => line)).toEqual(
      [...ids, undefined].map((id) => `Custom provider ${JSON.stringify(id)}: dropped, its id is not "custom:" followed by a UUID.`),
    );
  });
});

describe("model store actions write the whole envelope", () => {
  const start = [entry("gpt-4o", "openai"), entry("openrouter::x/y", "openrouter", { modelId: "x/y" }), entry("llama3", "ollama")];
  const envelope = (models: unknown[]) => JSON.stringify({ state: { models }, version: 0 });

  it.each<[string, (s: ModelState) => void, unknown[]]>([
    ["addModel appends", (s) => s.addModel(entry("claude-3", "claude", { capabilities: undefined })), [...start, entry("claude-3", "claude")]],
    ["addModel of a known id of another provider changes nothing", (s) => s.addModel(entry("gpt-4o", "groq")), start],
    ["updateModel merges", (s) => s.updateModel("gpt-4o", { enabled: false }), [entry("gpt-4o", "openai", { enabled: false }), start[1], start[2]]],
    ["deleteModel", (s) => s.deleteModel("openrouter::x/y"), [start[0], start[2]]],
    ["deleteModelsByProvider", (s) => s.deleteModelsByProvider("openai"), [start[1], start[2]]],
    [
      "setOllamaModels replaces the local entries after all others",
      (s) => s.setOllamaModels([{ id: "qwen", name: "qwen", provider: "ollama", capabilities: [], contextLength: 4096 }]),
      [start[0], start[1], entry("qwen", "ollama", { capabilities: ["chat"], contextLength: 4096 })],
    ],
    ["setOllamaModels with none removes every local entry", (s) => s.setOllamaModels([]), [start[0], start[1]]],
    [
      "a local model named like a non-local id gets its own id",
      (s) => s.setOllamaModels([{ id: "gpt-4o", name: "gpt-4o", provider: "ollama" }]),
      [start[0], start[1], entry("ollama::gpt-4o", "ollama", { name: "gpt-4o", modelId: "gpt-4o", capabilities: ["chat"] })],
    ],
  ])("%s", async (_case, act, expected) => {
    const { models } = await loadStores({ [MODELS]: envelope(start) });
    act(models.getState());
    // Member order in stored records carries no meaning.
    expect(JSON.parse(localStorage.getItem(MODELS)!)).toEqual(JSON.parse(envelope(expected)));
  });

  it("a local model keeps the id of a name no other entry has, and resolves to the local server", async () => {
    const { models } = await loadStores({ [MODELS]: envelope([entry("llama3", "groq")]) });
    models.getState().setOllamaModels([{ id: "llama3", name: "llama3", provider: "ollama" }, { id: "phi", name: "phi", provider: "ollama" }]);
    const ids = models.getState().models.map((model) => model.id);
    expect(ids).toEqual(["llama3", "ollama::llama3", "phi"]);
    expect(resolveTarget("ollama::llama3", models.getState().models, [])).toEqual({ providerId: "ollama", modelId: "llama3" });
    expect(resolveTarget("llama3", models.getState().models, [])).toEqual({ providerId: "groq", modelId: "llama3" });
  });
});

describe("custom-provider store actions", () => {
  it("adds and removes, writing the envelope each time", async () => {
    const { providers } = await loadStores();
    const gate: CustomProvider = { id: "custom:a", name: "Gate", baseUrl: "https://g.example/v1" };
    providers.getState().addProvider(gate);
    providers.getState().addProvider({ ...gate, id: "custom:b", apiKeyUrl: "https://g.example/keys" });
    expect(localStorage.getItem(PROVIDERS)).toBe(
      '{"state":{"providers":[{"id":"custom:a","name":"Gate","baseUrl":"https://g.example/v1"},{"id":"custom:b","name":"Gate","baseUrl":"https://g.example/v1","apiKeyUrl":"https://g.example/keys"}]},"version":0}',
    );
    providers.getState().removeProvider("custom:a");
    expect(providers.getState().providers.map((provider) => provider.id)).toEqual(["custom:b"]);
  });
});

describe("compositeModelId", () => {
  it.each([
    ["openrouter", "openai/gpt-4", "openrouter::openai/gpt-4"],
    ["custom:123", "m", "custom:123::m"],
    ["groq", "llama3", "llama3"],
    ["ollama", "llama3", "llama3"],
    ["custom", "m", "m"],
    ["OpenRouter", "m", "m"],
  ])("%s + %s", (provider, model, expected) => {
    expect(compositeModelId(provider, model)).toBe(expected);
  });
});

describe("isChatModel", () => {
  it.each([
    ["enabled without capabilities", {}, true],
    ["enabled with chat", { capabilities: ["vision", "chat"] }, true],
    ["empty capabilities", { capabilities: [] }, false],
    ["capabilities without chat", { capabilities: ["image"] }, false],
    ["disabled", { enabled: false }, false],
  ])("%s", (_case, extra, expected) => {
    expect(isChatModel(entry("m", "openai", extra))).toBe(expected);
  });
});

describe("resolveTarget", () => {
  const gate: CustomProvider = { id: "custom:g", name: "Gate", baseUrl: "https://g.example/v1" };
  const entries = [
    entry("gpt-4o", "openai", { enabled: false }),
    entry("custom:g::m", "custom:g", { modelId: "m" }),
    entry("custom:gone::m", "custom:gone", { modelId: "m" }),
    entry("openrouter::a/b", "openrouter", { modelId: "a/b" }),
    entry("gemini-2.0-flash", "openrouter", { modelId: "google/gemini-2.0-flash" }),
    entry("dup", "claude"),
    entry("dup", "groq"),
    { id: "bare", name: "bare", provider: "deepseek" } as ModelEntry,
  ];

  it.each([
    ["nothing stored, the fallback", "gemini-2.0-flash", [], { providerId: "gemini", modelId: "gemini-2.0-flash" }],
    ["nothing stored, any other id", "gpt-4o", [], null],
    ["a disabled entry still resolves", "gpt-4o", entries, { providerId: "openai", modelId: "gpt-4o" }],
    ["a custom provider's entry carries its base URL", "custom:g::m", entries, { providerId: "custom:g", modelId: "m", baseUrl: "https://g.example/v1" }],
    ["an entry of a removed custom provider", "custom:gone::m", entries, null],
    ["OpenRouter has no base URL", "openrouter::a/b", entries, { providerId: "openrouter", modelId: "a/b" }],
    ["an entry named like the fallback wins over it", "gemini-2.0-flash", entries, { providerId: "openrouter", modelId: "google/gemini-2.0-flash" }],
    ["the earlier of two entries with one id", "dup", entries, { providerId: "claude", modelId: "dup" }],
    ["an entry without modelId uses its id", "bare", entries, { providerId: "deepseek", modelId: "bare" }],
    ["an unknown id", "nope", entries, null],
  ])("%s", (_case, id, list, expected) => {
    const target = resolveTarget(id, list as ModelEntry[], [gate]);
    expect(target).toEqual(expected);
    if (target) expect(Object.keys(target)).toEqual(Object.keys(expected as object));
  });
});
