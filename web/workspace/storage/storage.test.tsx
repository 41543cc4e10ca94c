import { render, screen } from "@testing-library/react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { importCanvasText } from "@/workspace/canvasFiles/importCanvas";
import { flushCanvasSave, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import { useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { readStorage, resetStorageForTests, useStorageWarningStore } from "@/storage/storage";
import { StorageWarning } from "./StorageWarning";
import "@/test/registrations";

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast }));

const realSetItem = Storage.prototype.setItem;
let full = false;

const ws = () => useWorkspaceStore.getState();
const flow = () => useCanvasFlowStore.getState();

beforeEach(() => {
  full = false;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    if (full) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    realSetItem.call(this, key, value);
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  useWorkspaceStore.setState({ canvases: [], activeCanvasId: null });
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
  resetStorageForTests();
  localStorage.clear();
});
afterEach(() => {
  flushCanvasSave();
  vi.restoreAllMocks();
});

describe("a full storage", () => {
  it("throws out of no action; memory stays authoritative and the last stored value stays", () => {
    const id = ws().addCanvas();
    ws().updateCanvasMetadata(id, { title: "Plan" });
    flow().loadCanvas(id);
    flow().addNode("text", 0, 0);
    const lastGood = localStorage.getItem(`flow-data-${id}`);
    full = true;
    expect(() => {
      const chat = flow().addChatNode(5, 5);
      const withMessages = (messages: Message[]) => (nodes: CanvasNode[]) =>
        nodes.map((node) => (node.id === chat ? ({ ...node, data: { ...node.data, messages } } as CanvasNode) : node));
      flow().setNodes(withMessages([{ role: "user", content: "hi" }, { role: "assistant", content: "" }]));
      flow().setNodes(withMessages([{ role: "user", content: "hi" }, { role: "assistant", content: "answer" }]), { coalesce: true });
      flushCanvasSave();
      flow().updateNodeTitle(chat, "T");
      ws().addCanvas();
      ws().setActiveCanvas(id);
      useSettingsStore.getState().setExportPath("/tmp");
    }).not.toThrow();
    expect(flow().nodes).toHaveLength(2);
    expect(ws().canvases).toHaveLength(2);
    expect(localStorage.getItem(`flow-data-${id}`)).toBe(lastGood);
    // Reopening the canvas in this session shows the unsaved state, not the older stored one.
    expect(JSON.parse(readStorage(`flow-data-${id}`)!).nodes).toHaveLength(2);
  });

  it("shows one lasting warning naming the canvas until its data is stored", () => {
    const id = ws().addCanvas();
    ws().updateCanvasMetadata(id, { title: "Plan" });
    const spare = ws().addCanvas();
    flow().loadCanvas(id);
    render(<StorageWarning />);
    expect(screen.queryByRole("alert")).toBeNull();
    full = true;
    act(() => {
      flow().addNode("text", 0, 0);
      flow().addNode("text", 1, 1);
    });
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(screen.getByRole("alert")).toHaveTextContent("“Plan”");
    full = false;
    // Freeing space stores what was kept.
    act(() => ws().deleteCanvas(spare));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(JSON.parse(localStorage.getItem(`flow-data-${id}`)!).nodes).toHaveLength(2);
  });

  it("refuses to list an import or a duplicate whose data was not stored", () => {
    const id = ws().addCanvas();
    flow().loadCanvas(id);
    flow().addNode("text", 0, 0);
    full = true;
    expect(ws().duplicateCanvas(id)).toBeNull();
    importCanvasText('{"title":"T","nodes":[],"edges":[]}');
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith("Import failed", expect.objectContaining({ description: expect.stringContaining("local storage is full") }));
    expect(ws().canvases.map((c) => c.id)).toEqual([id]);
    expect(flow().currentCanvasId).toBe(id);
    expect(useStorageWarningStore.getState().unsaved.size).toBe(0);
  });
});
