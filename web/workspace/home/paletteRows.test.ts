import { describe, expect, test } from "vitest";
import type { CanvasMeta } from "@/workspace/stores/types";
import { RECENT_WINDOW_MS, groupRows, matchCanvases, stepIndex } from "./paletteRows";

const NOW = Date.UTC(2026, 11, 14, 12);
const meta = (id: string, title: string, updatedAt: string): CanvasMeta => ({
  id,
  title,
  createdAt: updatedAt,
  updatedAt,
  nodesCount: 0,
});

describe("the 24-hour rule", () => {
  test("exactly 1,440 minutes before is Older; a millisecond later is Recent; store order stays", () => {
    const list = [
      meta("edge", "A", new Date(NOW - RECENT_WINDOW_MS).toISOString()),
      meta("just-in", "B", new Date(NOW - RECENT_WINDOW_MS + 1).toISOString()),
      meta("now", "C", new Date(NOW).toISOString()),
      meta("old", "D", new Date(NOW - 3 * RECENT_WINDOW_MS).toISOString()),
      meta("bad", "E", "yesterday-ish"),
    ];
    const { recent, older } = groupRows(list, NOW);
    expect(recent.map((row) => row.id)).toEqual(["just-in", "now"]);
    expect(older.map((row) => row.id)).toEqual(["edge", "old", "bad"]);
  });
});

describe("matching", () => {
  const list = [meta("1", "Plan B", ""), meta("2", "Roadmap", ""), meta("3", "PLANET", ""), meta("4", "Nothing", "")];
  test.each([
    ["", ["1", "2", "3", "4"]],
    ["lan", ["1", "3"]],
    ["LAN", ["1", "3"]],
    [" ", ["1"]],
    ["zzz", []],
  ])("%j → %j", (search, ids) => expect(matchCanvases(list, search).map((row) => row.id)).toEqual(ids));
});

describe("stepIndex wraps around", () => {
  test.each<[number, number, "ArrowDown" | "ArrowUp", number]>([
    [0, 3, "ArrowDown", 1],
    [2, 3, "ArrowDown", 0],
    [0, 3, "ArrowUp", 2],
    [1, 3, "ArrowUp", 0],
    [0, 0, "ArrowDown", 0],
    [0, 0, "ArrowUp", 0],
    [5, 2, "ArrowDown", 0],
  ])("index %d of %d rows, %s → %d", (index, rows, key, next) => expect(stepIndex(index, rows, key)).toBe(next));
});
