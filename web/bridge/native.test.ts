import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NOT_IN_SHELL, invoke, isNativeShellAvailable, listen, resetShellProbeForTests, safeInvoke, type NativeEvent } from "./native";

type Bridge = {
  invoke: ReturnType<typeof vi.fn>;
  transformCallback: ReturnType<typeof vi.fn>;
  unregisterCallback: ReturnType<typeof vi.fn>;
};

function installBridge(answer: (command: string, args: unknown) => Promise<unknown>): Bridge {
  const bridge: Bridge = {
    invoke: vi.fn(answer),
    transformCallback: vi.fn(() => 7),
    unregisterCallback: vi.fn(),
  };
  Object.defineProperty(window, "__ZIRVANTA__", { value: bridge, configurable: true, writable: true });
  return bridge;
}

function removeBridge() {
  delete (window as unknown as { __ZIRVANTA__?: unknown }).__ZIRVANTA__;
}

beforeEach(() => {
  resetShellProbeForTests();
  removeBridge();
});
afterEach(() => {
  removeBridge();
  vi.restoreAllMocks();
});

describe("safeInvoke", () => {
  it("outside the shell makes no call, warns once and resolves null", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(safeInvoke("generate_image", { request: {} })).resolves.toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[safeInvoke\] Skipped invoke\(generate_image\)/);
  });

  it("passes a rejection on unchanged and logs it once", async () => {
    installBridge(() => Promise.reject("OpenAI Error: bad key"));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(safeInvoke("generate_image", { request: {} })).rejects.toBe("OpenAI Error: bad key");
    expect(error).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith("❌ invoke error [generate_image]:", "OpenAI Error: bad key");
  });

  it("treats a null answer inside the shell as the command's answer, logging nothing", async () => {
    const bridge = installBridge(() => Promise.resolve(null));
    const warn = vi.spyOn(console, "warn");
    const error = vi.spyOn(console, "error");
    await expect(safeInvoke("stream_text", { messages: [] })).resolves.toBeNull();
    expect(bridge.invoke).toHaveBeenCalledWith("stream_text", { messages: [] }, undefined);
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});

describe("isNativeShellAvailable", () => {
  it("keeps a positive answer only", async () => {
    await expect(isNativeShellAvailable()).resolves.toBe(false);
    installBridge(() => Promise.resolve(null));
    await expect(isNativeShellAvailable()).resolves.toBe(true);
    removeBridge();
    await expect(isNativeShellAvailable()).resolves.toBe(true);
  });
});

describe("invoke", () => {
  it("rejects outside the shell", async () => {
    await expect(invoke("get_api_key", { provider: "openai" })).rejects.toBe(NOT_IN_SHELL);
  });
});

describe("listen", () => {
  it("subscribes with a page callback and unsubscribes both sides", async () => {
    const bridge = installBridge(async (command) => (command === "plugin:event|listen" ? 3 : null));
    const unlisten = await listen("stream-token", () => {});
    expect(bridge.invoke).toHaveBeenCalledWith(
      "plugin:event|listen",
      { event: "stream-token", target: { kind: "Any" }, handler: 7 },
      undefined,
    );
    unlisten();
    expect(bridge.unregisterCallback).toHaveBeenCalledWith(7);
    expect(bridge.invoke).toHaveBeenLastCalledWith("plugin:event|unlisten", { event: "stream-token", eventId: 3 }, undefined);
  });

  it("hands the handler the envelope's streamId when the event has one", async () => {
    const bridge = installBridge(async () => 3);
    const seen: NativeEvent<string>[] = [];
    await listen<string>("stream-token", (event) => seen.push(event));
    const deliver = bridge.transformCallback.mock.calls[0][0] as (event: NativeEvent<unknown>) => void;
    deliver({ event: "stream-token", streamId: "node-1", id: 3, payload: "Hel" });
    deliver({ event: "stream-token", id: 3, payload: "lo" });
    expect(seen.map((event) => [event.streamId, event.payload])).toEqual([["node-1", "Hel"], [undefined, "lo"]]);
  });

  it("hands on only the events of its own listener, not those of a listener left from before a reload", async () => {
    const bridge = installBridge(async () => 3);
    const seen: unknown[] = [];
    await listen<string>("stream-token", (event) => seen.push(event.payload));
    const deliver = bridge.transformCallback.mock.calls[0][0] as (event: NativeEvent<unknown>) => void;
    deliver({ event: "stream-token", id: 1, payload: "stale" });
    deliver({ event: "stream-token", id: 3, payload: "own" });
    expect(seen).toEqual(["own"]);
  });
});
