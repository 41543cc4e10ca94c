import { describe, expect, it } from "vitest";
import { placeMenu } from "./CanvasContextMenu";

const MENU = { width: 256, height: 567 };

describe("placeMenu", () => {
  it.each([
    ["room below and right: where it was opened", { top: 20, left: 30 }, { width: 1200, height: 900 }, { top: 20, left: 30, maxHeight: 884 }],
    ["near the bottom: moved up", { top: 600, left: 30 }, { width: 1200, height: 650 }, { top: 75, left: 30, maxHeight: 634 }],
    ["near the right edge: moved left", { top: 20, left: 1100 }, { width: 1200, height: 900 }, { top: 20, left: 936, maxHeight: 884 }],
    ["a view shorter than the menu: from the top margin, as tall as the view allows", { top: 300, left: 30 }, { width: 1200, height: 400 }, { top: 8, left: 30, maxHeight: 384 }],
    ["opened above the view: moved in", { top: -40, left: -10 }, { width: 1200, height: 900 }, { top: 8, left: 8, maxHeight: 884 }],
  ])("%s", (_case, at, view, expected) => {
    expect(placeMenu(at, MENU, view)).toEqual(expected);
  });
});
