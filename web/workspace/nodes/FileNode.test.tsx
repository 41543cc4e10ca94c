// The empty file node's drop zone: its dashed outline lights up while a drag is over the zone and
// goes back once the drag leaves it.
import { act, fireEvent, screen } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import { open, useMediaTestHooks } from "@/test/mediaNodes";
import type { CanvasNode } from "@/workspace/stores/types";

useMediaTestHooks();

beforeAll(() => {
  window.DOMMatrixReadOnly ??= class {
    m22 = 1;
  } as unknown as typeof DOMMatrixReadOnly;
});

const emptyFileNode = { id: "f", type: "file", position: { x: 0, y: 0 }, data: { id: "f" } } as CanvasNode;

describe("an empty file node's drop zone", () => {
  it("lights its outline while a drag is over it, and not after it leaves", async () => {
    open([emptyFileNode]);
    await act(async () => {});
    const zone = screen.getByTestId("file-drop-zone");
    const outline = screen.getByTestId("file-drop-outline");
    expect(outline.getAttribute("class")).toContain("text-(--ws-border)");

    fireEvent.dragEnter(zone);
    expect(outline.getAttribute("class")).toContain("text-indigo-400");
    expect(zone.className).toContain("bg-indigo-500/10");

    fireEvent.dragLeave(zone, { relatedTarget: document.body });
    expect(outline.getAttribute("class")).toContain("text-(--ws-border)");
    expect(zone.className).not.toContain("bg-indigo-500/10");
  });
});
