import { beforeEach, describe, expect, it, vi } from "vitest";
import { open, store, stored, useCanvasStoreTestHooks } from "@/test/canvasStore";
import { COALESCE_MS, flushCanvasSave } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import { appendToLastAssistant, updateNodeMessages } from "./chatMutations";
import "@/test/registrations";

useCanvasStoreTestHooks();

describe("a chat node's conversation", () => {
  const chat = (messages: unknown[]): CanvasNode =>
    ({ id: "n", type: "chat", position: { x: 0, y: 0 }, data: { id: "n", title: "t", messages, model: "m" } }) as CanvasNode;
  const text: CanvasNode = { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "T", text: "x" } };

  it.each<[string, () => void, unknown[]]>([
    ["appends to the last assistant message", () => appendToLastAssistant("n", "lo"), [{ role: "user", content: "q" }, { role: "assistant", content: "hello" }]],
    ["appends a message", () => updateNodeMessages("n", { role: "user", content: "z" }), [{ role: "user", content: "q" }, { role: "assistant", content: "hel" }, { role: "user", content: "z" }]],
  ])("%s of a chat node", (_case, act, expected) => {
    open();
    store().setNodes([chat([{ role: "user", content: "q" }, { role: "assistant", content: "hel" }]), text]);
    act();
    flushCanvasSave();
    expect(store().nodes[0].data).toMatchObject({ messages: expected });
    expect(JSON.parse(stored()!).nodes[0].data.messages).toEqual(expected);
  });

  it("leaves messages alone when the last one is the user's, and text nodes alone", () => {
    open();
    const before = [chat([{ role: "user", content: "q" }]), text];
    store().setNodes(before);
    appendToLastAssistant("n", "x");
    updateNodeMessages("t", { role: "user", content: "z" });
    expect(store().nodes[0].data).toEqual(before[0].data);
    expect(store().nodes[1]).toBe(before[1]);
  });
});

describe("a streamed answer's writes", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    open();
    store().setNodes([
      { id: "n", type: "chat", position: { x: 0, y: 0 }, data: { id: "n", title: "t", messages: [{ role: "assistant", content: "" }], model: "m" } },
    ]);
  });

  it("writes streamed pieces once, within the coalescing time", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    for (const piece of ["a", "b", "c"]) appendToLastAssistant("n", piece);
    expect(setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(COALESCE_MS);
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(JSON.parse(stored()!).nodes[0].data.messages[0].content).toBe("abc");
  });

  it("writes a pending save before another canvas is loaded, under the first canvas's key", () => {
    appendToLastAssistant("n", "z");
    open("c2");
    expect(JSON.parse(stored()!).nodes[0].data.messages[0].content).toBe("z");
    expect(localStorage.getItem("flow-data-c2")).toBeNull();
  });

  it.each(["pagehide", "close"])("writes a pending save on %s", (trigger) => {
    appendToLastAssistant("n", "z");
    if (trigger === "pagehide") window.dispatchEvent(new Event("pagehide"));
    else (window as unknown as { __ZIRVANTA_BEFORE_CLOSE__: () => void }).__ZIRVANTA_BEFORE_CLOSE__();
    expect(JSON.parse(stored()!).nodes[0].data.messages[0].content).toBe("z");
  });
});
