import { beforeEach, describe, expect, it, vi } from "vitest";

const KEY = "zirv-settings-storage";
const DEFAULTS = { controlMode: "mouse", defaultModelId: "gemini-2.0-flash", appEnabled: true, exportPath: "" };

// The store reads storage once, when its module loads.
async function loadStore(stored?: string) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem(KEY, stored);
  return (await import("./settingsStore")).useSettingsStore;
}

function fields(state: object) {
  return Object.fromEntries(Object.entries(state).filter(([, value]) => typeof value !== "function"));
}

describe("settings store", () => {
  beforeEach(() => vi.restoreAllMocks());

  it("starts at the defaults and writes nothing until a setter runs", async () => {
    const store = await loadStore();
    expect(fields(store.getState())).toEqual(DEFAULTS);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ["setExportPath", "/home/u/exports", '{"state":{"controlMode":"mouse","defaultModelId":"gemini-2.0-flash","appEnabled":true,"exportPath":"/home/u/exports"},"version":0}'],
    ["setControlMode", "touchpad", '{"state":{"controlMode":"touchpad","defaultModelId":"gemini-2.0-flash","appEnabled":true,"exportPath":""},"version":0}'],
    ["setDefaultModelId", "gpt-4o", '{"state":{"controlMode":"mouse","defaultModelId":"gpt-4o","appEnabled":true,"exportPath":""},"version":0}'],
    ["setAppEnabled", false, '{"state":{"controlMode":"mouse","defaultModelId":"gemini-2.0-flash","appEnabled":false,"exportPath":""},"version":0}'],
  ] as const)("%s writes the whole entry byte for byte", async (setter, value, expected) => {
    const store = await loadStore();
    (store.getState()[setter] as (v: typeof value) => void)(value);
    expect(localStorage.getItem(KEY)).toBe(expected);
  });

  it.each([
    ["only controlMode stored", '{"state":{"controlMode":"touchpad"},"version":0}', { ...DEFAULTS, controlMode: "touchpad" }],
    ["a version that is not a number", '{"state":{"exportPath":"/x"},"version":"2"}', { ...DEFAULTS, exportPath: "/x" }],
    ["not JSON", "{not json", DEFAULTS],
    ["JSON null", "null", DEFAULTS],
    ["state not an object", '{"state":[1,2],"version":0}', DEFAULTS],
    ["a stored value named like an action", '{"state":{"setExportPath":1},"version":0}', DEFAULTS],
  ])("hydrates %s", async (_case, stored, expected) => {
    const store = await loadStore(stored);
    expect(fields(store.getState())).toEqual(expected);
    expect(typeof store.getState().setExportPath).toBe("function");
    expect(localStorage.getItem(KEY)).toBe(stored);
  });

  it("keeps the defaults for version 1, logs, and overwrites with version 0 at the next change", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = await loadStore('{"state":{"controlMode":"touchpad"},"version":1}');
    expect(fields(store.getState())).toEqual(DEFAULTS);
    expect(error).toHaveBeenCalledWith("State loaded from storage couldn't be migrated since no migrate function was provided");
    store.getState().setAppEnabled(true);
    expect(JSON.parse(localStorage.getItem(KEY)!).version).toBe(0);
  });

  it("carries members it does not declare and writes them back after its own", async () => {
    const store = await loadStore('{"state":{"legacy":{"a":1},"exportPath":"/p"},"version":0}');
    store.getState().setControlMode("touchpad");
    expect(localStorage.getItem(KEY)).toBe(
      '{"state":{"controlMode":"touchpad","defaultModelId":"gemini-2.0-flash","appEnabled":true,"exportPath":"/p","legacy":{"a":1}},"version":0}',
    );
  });
});
