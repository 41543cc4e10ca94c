import { describe, expect, it, vi } from "vitest";
import { checkCanvasData } from "./validate";

const node = (extra: Record<string, unknown> = {}, data: Record<string, unknown> = {}) => ({
  id: "n",
  type: "text",
  position: { x: 0, y: 0 },
  data: { id: "n", title: "T", text: "", ...data },
  style: { width: 384, height: 248 },
  ...extra,
});
const canvas = (nodes: unknown[], edges: unknown[] = []) => ({ nodes, edges });

describe("rendered fields", () => {
  it.each([
    ["title", { title: { a: 1 } }, 'Node "n" has a title that is not a text.'],
    ["label", { label: ["x"] }, 'Node "n" has a label that is not a text.'],
    ["text", { text: 5 }, 'Node "n" has a text that is not a text.'],
    ["file name", { file: { name: {}, mimeType: "text/plain", dataUri: "data:,x", sizeBytes: 1 } }, 'Node "n" has a file name that is not a text.'],
    ["file mimeType", { file: { name: "a", mimeType: 7, dataUri: "data:,x", sizeBytes: 1 } }, 'Node "n" has a file mimeType that is not a text.'],
    ["file sizeBytes", { file: { name: "a", mimeType: "text/plain", dataUri: "data:,x", sizeBytes: "1" } }, 'Node "n" has a file sizeBytes that is not a number.'],
  ])("a %s of the wrong type refuses an import with a text naming it", (_field, data, problem) => {
    expect(checkCanvasData(canvas([node({}, data)]))).toEqual({ ok: false, problem });
  });

  it("drops them from a stored canvas and keeps the rest of the node", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const checked = checkCanvasData(
      canvas([node({}, { title: { a: 1 }, file: { name: {}, mimeType: "text/plain", dataUri: "data:,x", sizeBytes: 1 } })]),
      "drop",
    );
    expect(checked.ok && checked.nodes[0].data).toEqual({ id: "n", text: "", file: { mimeType: "text/plain", dataUri: "data:,x", sizeBytes: 1 } });
    vi.restoreAllMocks();
  });

  it("lets a null title pass: the frame shows its fallback", () => {
    expect(checkCanvasData(canvas([node({}, { title: null })])).ok).toBe(true);
  });
});

describe("members the app never writes", () => {
  it("keep only a node's sizes in its style, also in what Minimize All saved, in their order", () => {
    const hostile = "url(https://tracker.example/p.gif)";
    const checked = checkCanvasData(
      canvas([
        node(
          { style: { height: 200, background: hostile, width: 300 }, domAttributes: { onClick: "x" } },
          { _savedState: { style: { width: 1, backgroundImage: hostile }, width: 1 }, _savedStyle: { cursor: hostile, height: 2 } },
        ),
      ]),
    );
    if (!checked.ok) throw new Error(checked.problem);
    const [only] = checked.nodes;
    expect(JSON.stringify(only.style)).toBe('{"height":200,"width":300}');
    expect(only).not.toHaveProperty("domAttributes");
    expect(only.data._savedState).toEqual({ style: { width: 1 }, width: 1 });
    expect(only.data._savedStyle).toEqual({ height: 2 });
    expect(JSON.stringify(checked)).not.toContain("tracker");
  });

  it("drop an edge's own styles and a label that is not a text", () => {
    const edge = { id: "e", source: "a", target: "b", type: "pulse", style: { stroke: "url(https://t.example/#g)" }, labelStyle: {}, label: { x: 1 } };
    const checked = checkCanvasData(canvas([], [edge]));
    expect(checked.ok && checked.edges).toEqual([{ id: "e", source: "a", target: "b", type: "pulse" }]);
  });

  it("leave a canvas the app wrote as it is, object for object", () => {
    const nodes = [node(), node({ id: "m", type: "file" }, { id: "m", label: "", file: { name: "a.txt", mimeType: "text/plain", dataUri: "data:,x", sizeBytes: 1 } })];
    const edges = [{ id: "e", source: "n", target: "m", type: "pulse", sourceHandle: null, targetHandle: null }];
    const checked = checkCanvasData(canvas(nodes, edges));
    if (!checked.ok) throw new Error(checked.problem);
    checked.nodes.forEach((checkedNode, index) => expect(checkedNode).toBe(nodes[index]));
    expect(checked.edges[0]).toBe(edges[0]);
  });
});
