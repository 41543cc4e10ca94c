import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { StoredCanvasNotice } from "./StoredCanvasNotice";
import "@/test/registrations";

const flow = () => useCanvasFlowStore.getState();
const node = (id: string, data: Record<string, unknown> = {}) => ({ id, type: "text", position: { x: 0, y: 0 }, data: { id, title: "T", text: "", ...data } });

beforeEach(() => {
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
  resetStorageForTests();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the notice over a stored canvas", () => {
  it.each([
    [1, "1 node of this canvas could not be shown."],
    [2, "2 nodes of this canvas could not be shown."],
  ])("says how many of its nodes are not shown (%i), for as long as it is open", (count, text) => {
    const broken = Array.from({ length: count }, (_, i) => ({ ...node(`b${i}`), position: null }));
    localStorage.setItem("flow-data-c1", JSON.stringify({ nodes: [node("a"), ...broken], edges: [] }));
    flow().loadCanvas("c1");
    render(<StoredCanvasNotice />);
    expect(screen.getByRole("alert")).toHaveTextContent(text);
    flow().addNode("text", 0, 0);
    expect(screen.getByRole("alert")).toHaveTextContent(text);
  });

  it("offers the unreadable text of a canvas for export or to be discarded, and goes once it is", () => {
    localStorage.setItem("flow-data-c1", "not a canvas");
    flow().loadCanvas("c1");
    render(<StoredCanvasNotice />);
    expect(screen.getByRole("alert")).toHaveTextContent("The stored data of this canvas could not be read");
    expect(screen.getByRole("button", { name: "Export unreadable data" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Discard it" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(localStorage.getItem("unreadable-flow-data-c1")).toBeNull();
  });
});
