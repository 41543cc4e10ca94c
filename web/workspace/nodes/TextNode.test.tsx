// Text nodes stored below their minimum size are raised to it when drawn, all of a canvas in one
// saved change; the token badge follows the text.
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { open, textNode, useMediaTestHooks } from "@/test/mediaNodes";
import { flowDataKey, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";

useMediaTestHooks();

beforeAll(() => {
  // What the flow reads its zoom with when it measures a node; jsdom has none.
  window.DOMMatrixReadOnly ??= class {
    m22 = 1;
  } as unknown as typeof DOMMatrixReadOnly;
});

afterEach(() => vi.restoreAllMocks());

const sized = (id: string, style: CanvasNode["style"]): CanvasNode => ({ ...textNode(id, ""), style });

describe("a text node below its minimum size", () => {
  it("is raised to it when the canvas opens, every node in one saved change", async () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const large = sized("large", { width: 500, height: 300 });
    const minimized = { ...sized("minimized", { width: 320, height: 160 }), data: { id: "minimized", text: "", _savedState: { style: { width: 384, height: 248 } } } } as CanvasNode;
    open([textNode("bare", ""), sized("narrow", { width: 100, height: 400 }), large, minimized, { ...textNode("nothing", ""), style: {} }]);
    await act(async () => {});

    const styles = Object.fromEntries(useCanvasFlowStore.getState().nodes.map((node) => [node.id, node.style]));
    expect(styles).toEqual({
      bare: { width: 384, height: 248 },
      narrow: { width: 384, height: 400 },
      large: { width: 500, height: 300 },
      minimized: { width: 320, height: 160 },
      nothing: { width: 384, height: 248 },
    });
    expect(useCanvasFlowStore.getState().nodes.find((node) => node.id === "large")).toBe(large);
    expect(setItem.mock.calls.filter(([key]) => key === flowDataKey("c1"))).toHaveLength(1);
  });

  it("of a canvas where every node fits leaves it unsaved", async () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    open([sized("a", { width: 384, height: 248 }), sized("b", { width: 600, height: 600 })]);
    await act(async () => {});
    expect(setItem.mock.calls.filter(([key]) => key === flowDataKey("c1"))).toHaveLength(0);
  });
});

describe("a text node's token badge", () => {
  it("shows the count of the stored text, then of the text typed", async () => {
    open([textNode("t", "four")]);
    const badge = () => document.querySelector('.react-flow__node[data-id="t"] [data-slot=popover-trigger]')?.textContent;
    await waitFor(() => expect(badge()).toBe("4"));
    fireEvent.change(screen.getByPlaceholderText("Enter text content here..."), { target: { value: "seven!!" } });
    await waitFor(() => expect(badge()).toBe("7"));
  });
});
