import { act, render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canvasMetadataSync } from "@/workspace/canvasMetadataSync";
import { resetStorageForTests } from "@/storage/storage";
import { flushCanvasSave, useCanvasFlowStore } from "./canvasFlowStore";
import type { CanvasEdge, CanvasMeta, CanvasNode } from "./types";
import { useWorkspaceStore } from "./workspaceStore";
import "@/test/registrations";

const ws = () => useWorkspaceStore.getState();
const flow = () => useCanvasFlowStore.getState();
const textNode = (id: string): CanvasNode => ({ id, type: "text", position: { x: 0, y: 0 }, data: { id, title: "T", text: "" } });

beforeEach(() => {
  useWorkspaceStore.setState({ canvases: [], activeCanvasId: null });
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
  localStorage.clear();
  resetStorageForTests();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("workspace store", () => {
  it("adds an untitled canvas at the front and writes no canvas data", () => {
    const first = ws().addCanvas();
    const second = ws().addCanvas();
    expect(ws().canvases.map((c) => c.id)).toEqual([second, first]);
    expect(ws().canvases[0]).toMatchObject({ title: "Untitled Canvas", nodesCount: 0 });
    expect(ws().canvases[0].createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Object.keys(localStorage).filter((k) => k.startsWith("flow-data-"))).toEqual([]);
    expect(JSON.parse(localStorage.getItem("zirvant-workspace")!)).toMatchObject({ state: { activeCanvasId: null }, version: 0 });
  });

  it("deletes the open canvas: entry, stored data, active id and the loaded canvas", () => {
    const id = ws().addCanvas();
    const other = ws().addCanvas();
    ws().setActiveCanvas(id);
    flow().loadCanvas(id);
    flow().addNode("text", 0, 0);
    flow().setNodes((nodes) => [...nodes], { coalesce: true });
    ws().deleteCanvas(id);
    expect(ws().canvases.map((c) => c.id)).toEqual([other]);
    expect(ws().activeCanvasId).toBeNull();
    expect(flow()).toMatchObject({ nodes: [], currentCanvasId: null });
    // A late result on the deleted canvas must not bring its key back.
    flow().updateNodeTitle("x", "late title");
    flushCanvasSave();
    expect(localStorage.getItem(`flow-data-${id}`)).toBeNull();
  });

  it("duplicates with the latest changes, keeping created time and count", () => {
    const id = ws().addCanvas();
    ws().updateCanvasMetadata(id, { title: "Plan", nodesCount: 1 });
    flow().loadCanvas(id);
    flow().setNodes([textNode("a")]);
    flow().setNodes((nodes) => nodes.map((n) => ({ ...n, position: { x: 7, y: 0 } })), { coalesce: true });
    const copy = ws().duplicateCanvas(id)!;
    const again = ws().duplicateCanvas(copy)!;
    expect(ws().canvases.map((c) => c.title)).toEqual(["Plan (Copy) (Copy)", "Plan (Copy)", "Plan"]);
    expect(ws().canvases[0]).toMatchObject({ createdAt: ws().canvases[2].createdAt, nodesCount: 1 });
    expect(JSON.parse(localStorage.getItem(`flow-data-${again}`)!).nodes[0].position.x).toBe(7);
  });

  it("duplicates a never-changed canvas with a warning, and ignores an unknown id", () => {
    const id = ws().addCanvas();
    expect(ws().duplicateCanvas(id)).not.toBeNull();
    expect(console.warn).toHaveBeenCalledWith(`[Duplicate] Could not find any storage key containing ID: ${id}`);
    expect(ws().duplicateCanvas("missing")).toBeNull();
    expect(ws().canvases).toHaveLength(2);
  });

  it("imports lists as a new canvas at the front", () => {
    const nodes = [textNode("a"), textNode("b"), textNode("c")];
    const edges: CanvasEdge[] = [{ id: "e1", source: "a", target: "b" }, { id: "e2", source: "b", target: "c" }];
    const id = ws().importCanvas("X (Imported)", nodes, edges)!;
    expect(ws().canvases[0]).toMatchObject({ id, title: "X (Imported)", nodesCount: 3 });
    expect(localStorage.getItem(`flow-data-${id}`)).toBe(JSON.stringify({ nodes, edges }));
  });

  it("merges partial metadata into one entry only", () => {
    const a = ws().addCanvas();
    const b = ws().addCanvas();
    const before = ws().canvases.find((c) => c.id === a)!;
    ws().updateCanvasMetadata(a, { title: "Renamed" });
    expect(ws().canvases.find((c) => c.id === a)).toEqual<CanvasMeta>({ ...before, title: "Renamed" });
    expect(ws().canvases.find((c) => c.id === b)!.title).toBe("Untitled Canvas");
  });
});

describe("canvasMetadataSync", () => {
  function Host() {
    canvasMetadataSync();
    return null;
  }

  it("records the open canvas's node count, and nothing for a canvas not loaded", () => {
    const id = ws().addCanvas();
    ws().updateCanvasMetadata(id, { updatedAt: "2000-01-01T00:00:00.000Z" });
    ws().setActiveCanvas(id);
    render(
      <MemoryRouter>
        <Host />
      </MemoryRouter>,
    );
    expect(ws().canvases[0].updatedAt).toBe("2000-01-01T00:00:00.000Z");
    act(() => flow().loadCanvas(id));
    act(() => void flow().addNode("text", 0, 0));
    expect(ws().canvases[0].nodesCount).toBe(1);
    const updated = ws().canvases[0].updatedAt;
    expect(updated).not.toBe("2000-01-01T00:00:00.000Z");
    act(() => flow().setNodes((nodes) => nodes.map((n) => ({ ...n, position: { x: 50, y: 0 } }))));
    expect(ws().canvases[0]).toMatchObject({ nodesCount: 1, updatedAt: updated });
  });
});
