import { describe, expect, it } from "vitest";
import type { CanvasNode } from "@/workspace/stores/types";
import { copyOfNode, dropEdgeEnds, maximizeAll, minimizeAll, nextCopyId, tidyPositions, withoutNode, withoutNodeEdges, zoomReadout } from "./layout";
import "@/test/registrations";

const node = (id: string, type: string, extra: Partial<CanvasNode> = {}): CanvasNode =>
  ({ id, type, position: { x: 10, y: 20 }, data: { id, title: "T" }, ...extra }) as CanvasNode;

describe("canvas operations", () => {
  it("tidies seven nodes onto three columns in list order", () => {
    const nodes = Array.from({ length: 7 }, (_, i) => node(`n${i}`, "text"));
    expect(tidyPositions(nodes).map((n) => [n.position.x, n.position.y])).toEqual([
      [0, 0], [450, 0], [900, 0], [0, 500], [450, 500], [900, 500], [0, 1000],
    ]);
  });

  it.each([
    ["text", 320, 160],
    ["file", 320, 220],
    ["chat", 384, 397],
    ["web", 384, 397],
  ])("minimizes a %s node to %i x %i", (type, width, height) => {
    const [min] = minimizeAll([node("a", type)]);
    expect(min).toMatchObject({ width, height, style: { width, height }, resizing: false });
  });

  it("restores what minimizing saved, also after a second minimize, then changes nothing", () => {
    const original = node("a", "text", { style: { width: 500, height: 300, color: "red" }, width: 500, height: 300 });
    const restored = maximizeAll(minimizeAll(minimizeAll([original])));
    expect(restored[0]).toMatchObject({ style: { width: 500, height: 300, color: "red" }, width: 500, height: 300, data: { _savedState: null, _savedStyle: null } });
    expect(maximizeAll(restored)[0]).toBe(restored[0]);
  });

  it("restores a stored _savedStyle without width and height", () => {
    const stored = node("a", "text", { width: 1, height: 2, data: { id: "a", title: "T", text: "", _savedStyle: { width: 400 } } } as Partial<CanvasNode>);
    const [restored] = maximizeAll([stored]);
    expect(restored.style).toEqual({ width: 400 });
    expect("width" in restored || "height" in restored).toBe(false);
  });

  it("copies a node with a fresh id, offset, unselected and titled, keeping the rest", () => {
    const source = node("node-1000", "file", { selected: true, data: { id: "x", title: "", label: "note", color: "#ef4444" } } as Partial<CanvasNode>);
    const copy = copyOfNode(source, [source, node("node-1001", "text")], "File", 1000);
    expect(copy).toMatchObject({ id: "node-1002", position: { x: 60, y: 70 }, selected: false, data: { title: "File (Copy)", label: "note", color: "#ef4444" } });
    expect(copyOfNode(copy, [], "File", 5).data.title).toBe("File (Copy) (Copy)");
    expect(nextCopyId([], 42)).toBe("node-42");
  });

  it("deletes a node with the edges in both directions", () => {
    const edges = [
      { id: "1", source: "a", target: "f" },
      { id: "2", source: "f", target: "b" },
      { id: "3", source: "a", target: "b" },
    ];
    expect(withoutNodeEdges(edges, "f").map((e) => e.id)).toEqual(["3"]);
    expect(withoutNode([node("f", "file"), node("a", "text")], "f").map((n) => n.id)).toEqual(["a"]);
  });

  it.each([
    ["source", { source: "old", target: "new" }],
    ["target", { source: "new", target: "old" }],
  ] as const)("runs a dropped connection from a %s handle in the drag's direction", (handleType, ends) => {
    expect(dropEdgeEnds({ nodeId: "old", handleType }, "new")).toEqual(ends);
  });

  it.each([
    [1, "100%"],
    [1.2, "120%"],
    [1 / 1.2, "83%"],
    [0.1, "10%"],
    [2, "200%"],
  ])("reads zoom %f as %s", (zoom, text) => {
    expect(zoomReadout(zoom)).toBe(text);
  });
});
