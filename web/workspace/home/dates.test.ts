import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { CanvasMeta } from "@/workspace/stores/types";
import { UNKNOWN_DATE, countLine, createdDate, relativeTime, shownCanvases } from "./dates";

const canvas = (id: string, createdAt: string, updatedAt = createdAt): CanvasMeta => ({
  id,
  title: id,
  createdAt,
  updatedAt,
  nodesCount: 0,
});

describe("countLine", () => {
  test.each([
    [0, "0 Canvases"],
    [1, "1 Canvas"],
    [2, "2 Canvases"],
    [11, "11 Canvases"],
  ])("%d → %s", (count, line) => expect(countLine(count)).toBe(line));
});

describe("shownCanvases", () => {
  // Local times: the filter works on the web view's local days.
  const start = new Date(2026, 11, 1, 15, 30);
  const end = new Date(2026, 11, 14, 9, 0);
  const list = [
    canvas("start-midnight", new Date(2026, 11, 1, 0, 0, 0, 0).toISOString()),
    canvas("before-start", new Date(2026, 10, 30, 23, 59, 59, 999).toISOString()),
    canvas("end-last-ms", new Date(2026, 11, 14, 23, 59, 59, 999).toISOString()),
    canvas("day-after-end", new Date(2026, 11, 15, 0, 0, 0, 0).toISOString()),
    canvas("middle", new Date(2026, 11, 7, 12).toISOString()),
    canvas("unreadable", "not a date"),
  ];

  test("both days whole, in store order; an unreadable date never matches", () => {
    expect(shownCanvases(list, { start, end }).map((entry) => entry.id)).toEqual(["start-midnight", "end-last-ms", "middle"]);
  });
  test.each([
    [{ start: null, end: null }],
    [{ start, end: null }],
    [{ start: null, end }],
  ])("no active filter (%j): every canvas", (range) => {
    expect(shownCanvases(list, range)).toHaveLength(list.length);
  });
});

describe("dates that do not read as dates", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 11, 14, 12, 0));
  });
  afterEach(() => vi.useRealTimers());

  test.each(["", "garbage", "2026-13-45T99:00:00Z", undefined, null])("%j shows the placeholder", (text) => {
    expect(relativeTime(text)).toBe(UNKNOWN_DATE);
    expect(createdDate(text)).toBe(UNKNOWN_DATE);
  });
  test("readable dates", () => {
    expect(relativeTime(new Date(2026, 11, 14, 11, 55).toISOString())).toBe("5 minutes ago");
    expect(relativeTime(new Date(2026, 11, 16, 12, 0).toISOString())).toBe("in 2 days");
    expect(createdDate(new Date(2026, 11, 14, 8).toISOString())).toBe("Dec 14, 2026");
  });
});
