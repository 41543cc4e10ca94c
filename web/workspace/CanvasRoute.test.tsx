import { render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { largeCanvasNotice, MAX_CANVAS_EDGES, MAX_CANVAS_NODES } from "@/workspace/canvasFiles/validate";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { CanvasRoute } from "./CanvasRoute";
import "@/test/registrations";

// What the route loads is tested here, not the flow it draws.
const toast = vi.hoisted(() => ({ warning: vi.fn() }));
vi.mock("sonner", () => ({ toast }));
vi.mock("./canvas/CanvasView", () => ({ CanvasView: () => <main data-page="canvas-view" /> }));

const STORED = JSON.stringify({
  nodes: [{ id: "a", type: "text", position: { x: 0, y: 0 }, data: { id: "a", title: "T", text: "hi" } }],
  edges: [],
});

function renderRoute() {
  return render(
    <MemoryRouter initialEntries={["/canvas"]}>
      <Routes>
        <Route path="/canvas" element={<CanvasRoute />} />
        <Route path="/" element={<main data-page="home" />} />
      </Routes>
    </MemoryRouter>,
  );
}

/** How often the canvas's stored data was read while `act` ran. */
function readsOf(canvasId: string, act: () => void): number {
  const getItem = vi.spyOn(Storage.prototype, "getItem");
  act();
  const reads = getItem.mock.calls.filter(([key]) => key === `flow-data-${canvasId}`).length;
  getItem.mockRestore();
  return reads;
}

beforeEach(() => {
  useWorkspaceStore.setState({ canvases: [], activeCanvasId: null });
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
  resetStorageForTests();
  localStorage.setItem("flow-data-c1", STORED);
  toast.warning.mockReset();
});

describe("opening a canvas", () => {
  it("names the canvas in both stores and reads its data once, also when the route then mounts", () => {
    const reads = readsOf("c1", () => {
      useWorkspaceStore.getState().openCanvas("c1");
      renderRoute();
    });
    expect(reads).toBe(1);
    expect(useWorkspaceStore.getState().activeCanvasId).toBe("c1");
    expect(useCanvasFlowStore.getState()).toMatchObject({ currentCanvasId: "c1", nodes: [{ id: "a" }] });
    expect(screen.getByText("", { selector: "[data-page=canvas-view]" })).toBeInTheDocument();
  });

  it("opens an active canvas that is not loaded (kept across a restart) when the route mounts", () => {
    useWorkspaceStore.setState({ activeCanvasId: "c1" });
    expect(readsOf("c1", renderRoute)).toBe(1);
    expect(useCanvasFlowStore.getState()).toMatchObject({ currentCanvasId: "c1", nodes: [{ id: "a" }] });
  });

  it("sends the user home when no canvas is active, loading nothing", () => {
    expect(readsOf("c1", renderRoute)).toBe(0);
    expect(document.querySelector("[data-page=home]")).not.toBeNull();
    expect(useCanvasFlowStore.getState().currentCanvasId).toBeNull();
  });

  it.each([
    ["nodes", MAX_CANVAS_NODES + 1, 0, true],
    ["edges", 2, MAX_CANVAS_EDGES + 1, true],
    ["neither", MAX_CANVAS_NODES, MAX_CANVAS_EDGES, false],
  ])("opens a stored canvas with more %s than an import may hold, whole, and says why it is slow", (_label, nodeCount, edgeCount, warned) => {
    const nodes = Array.from({ length: nodeCount }, (_, i) => ({ id: `n${i}`, type: "text", position: { x: i, y: 0 }, data: {} }));
    const edges = Array.from({ length: edgeCount }, (_, i) => ({ id: `e${i}`, source: "n0", target: "n1" }));
    localStorage.setItem("flow-data-c1", JSON.stringify({ nodes, edges }));
    useWorkspaceStore.getState().openCanvas("c1");
    renderRoute();
    const loaded = useCanvasFlowStore.getState();
    expect([loaded.nodes.length, loaded.edges.length]).toEqual([nodeCount, edgeCount]);
    expect(JSON.parse(localStorage.getItem("flow-data-c1")!).nodes).toHaveLength(nodeCount);
    if (warned) expect(toast.warning).toHaveBeenCalledExactlyOnceWith("Large canvas", { description: largeCanvasNotice(nodeCount, edgeCount) });
    else expect(toast.warning).not.toHaveBeenCalled();
  });
});
