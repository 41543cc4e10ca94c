import { beforeEach, describe, expect, it, vi } from "vitest";

const KEY = "persona-storage";
const BUILT_IN_IDS = ["default-1", "default-2"];

// The store reads storage once, when its module loads.
async function loadStore(stored?: string) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem(KEY, stored);
  return (await import("./personaStore")).usePersonaStore;
}

describe("persona store", () => {
  beforeEach(() => vi.restoreAllMocks());

  it.each([
    ["nothing stored", undefined, BUILT_IN_IDS],
    ["not JSON", "{oops", BUILT_IN_IDS],
    ["a stored state without personas", '{"state":{},"version":0}', BUILT_IN_IDS],
    ["an emptied list", '{"state":{"personas":[]},"version":0}', []],
    ["an edited built-in and a deleted one", '{"state":{"personas":[{"id":"default-2","name":"Q","prompt":"p"}]},"version":0}', ["default-2"]],
  ])("loads %s", async (_case, stored, ids) => {
    const store = await loadStore(stored);
    expect(store.getState().personas.map((persona) => persona.id)).toEqual(ids);
    // Reading writes nothing back.
    expect(localStorage.getItem(KEY)).toBe(stored ?? null);
  });

  it("ignores another version with the migration error, and the next action overwrites it", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = await loadStore('{"state":{"personas":[]},"version":1}');
    expect(store.getState().personas.map((persona) => persona.name)).toEqual(["Rocket Scientist", "Quentin Hale"]);
    expect(error.mock.calls.flat().join(" ")).toContain(
      "State loaded from storage couldn't be migrated since no migrate function was provided",
    );
    store.getState().deletePersona("default-1");
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { personas: [store.getState().personas[0]] }, version: 0 });
  });

  it("adds with a fresh id, updates by id keeping it, deletes by id, and writes the whole list each time", async () => {
    const store = await loadStore();
    const { addPersona, updatePersona, deletePersona } = store.getState();
    addPersona({ id: "ignored", name: "  Spaced  ", prompt: "You are terse." });
    const added = store.getState().personas[2];
    expect(added).toEqual({ id: expect.stringMatching(/^[0-9a-f-]{36}$/), name: "  Spaced  ", prompt: "You are terse." });
    updatePersona("default-1", { prompt: "New prompt" });
    updatePersona("missing", { name: "x" });
    deletePersona("default-2");
    deletePersona("missing");
    const personas = store.getState().personas;
    expect(personas.map((persona) => [persona.id, persona.prompt])).toEqual([
      ["default-1", "New prompt"],
      [added.id, "You are terse."],
    ]);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { personas }, version: 0 });
  });
});
