import { beforeEach, describe, expect, it } from "vitest";
import { addEntries } from "@/workspace/canvas/CanvasContextMenu";
import { minimizeAll } from "@/workspace/canvas/layout";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode, CanvasNodeType } from "@/workspace/stores/types";
import { nodeComponentTypes, nodeKind, nodeKinds } from "./registry";
import "@/test/registrations";

// Every type a kind's folder names in NodeKindData: the type check refuses one missing or one too many.
const DATA_TYPES: Record<CanvasNodeType, true> = { chat: true, file: true, image: true, text: true, video: true };

beforeEach(() => useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null }));

describe("the registered node kinds", () => {
  it("give the pane menu its Add rows in order, with the stand-ins between them", () => {
    expect(addEntries().map((entry) => [entry.label, entry.type])).toEqual([
      ["Chat Node", "chat"],
      ["Text Node", "text"],
      ["Web Node", "web"],
      ["Youtube Node", "youtube"],
      ["Image Node", "image"],
      ["Video Node", "video"],
      ["File Node", "file"],
    ]);
  });

  it("give the flow one component per type, the same object on every call", () => {
    expect(Object.keys(nodeComponentTypes()).sort()).toEqual(["chat", "file", "image", "text", "video"]);
    expect(nodeComponentTypes()).toBe(nodeComponentTypes());
  });

  it("are one for each type whose data the canvas's nodes may hold", () => {
    expect(nodeKinds().map((kind) => kind.type).sort()).toEqual(Object.keys(DATA_TYPES).sort());
  });

  it.each(["web", "youtube", "no-such-type"])("add a node of the fallback kind for %s", (type) => {
    const id = useCanvasFlowStore.getState().addNode(type, 1, 2);
    expect(useCanvasFlowStore.getState().nodes).toMatchObject([{ id, type: "chat", position: { x: 1, y: 2 }, style: { width: 384, height: 397 } }]);
  });

  it("minimize a node of an unknown type to the fallback kind's size", () => {
    const node = { id: "x", type: "web", position: { x: 0, y: 0 }, data: { id: "x", title: "" } } as unknown as CanvasNode;
    expect(minimizeAll([node])[0].style).toEqual(nodeKind("chat").minimizedSize);
  });
});
