import { addMonths } from "date-fns";
import { describe, expect, test } from "vitest";
import { PRESETS, clickDay, dayState, footerText, monthLayout, presetRange } from "./dateRange";

const d = (y: number, m: number, day: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, day, h, min, s, ms);

describe("presets at a fixed now (Wed 14 Jan 2026, 15:30)", () => {
  const now = d(2026, 1, 14, 15, 30);
  test.each<[string, Date | null, Date | null]>([
    ["Today", d(2026, 1, 14), d(2026, 1, 14, 23, 59, 59, 999)],
    ["Yesterday", d(2026, 1, 13), d(2026, 1, 13, 23, 59, 59, 999)],
    ["Last 7 Days", d(2026, 1, 8, 15, 30), d(2026, 1, 14, 23, 59, 59, 999)],
    ["Last 30 Days", d(2025, 12, 16, 15, 30), d(2026, 1, 14, 23, 59, 59, 999)],
    ["This Month", d(2026, 1, 1), d(2026, 1, 31, 23, 59, 59, 999)],
    ["Last Month", d(2025, 12, 1), d(2025, 12, 31, 23, 59, 59, 999)],
    ["Custom Range", null, null],
  ])("%s", (preset, start, end) => {
    expect(presetRange(preset as (typeof PRESETS)[number], now)).toEqual({ start, end });
  });
  test("the presets in display order", () => {
    expect(PRESETS).toEqual(["Today", "Yesterday", "Last 7 Days", "Last 30 Days", "This Month", "Last Month", "Custom Range"]);
  });
});

describe("the click rule", () => {
  const a = d(2026, 12, 5);
  const b = d(2026, 12, 9);
  const c = d(2026, 12, 2);
  test.each([
    ["no start: a new start", { start: null, end: null }, b, { start: b, end: null }],
    ["complete range: a new start", { start: a, end: b }, c, { start: c, end: null }],
    ["a later day ends the range", { start: a, end: null }, b, { start: a, end: b }],
    ["the start's own day: a one-day range", { start: a, end: null }, d(2026, 12, 5), { start: a, end: d(2026, 12, 5) }],
    ["an earlier day swaps", { start: a, end: null }, c, { start: c, end: a }],
  ])("%s", (_name, range, day, result) => {
    expect(clickDay(range, day)).toEqual(result);
  });
});

describe("footer text", () => {
  test.each([
    [{ start: d(2026, 12, 1, 13, 5), end: d(2026, 12, 14) }, "01/12/2026 - 14/12/2026"],
    [{ start: d(2026, 12, 1), end: null }, "01/12/2026 - ..."],
    [{ start: null, end: null }, "Select a range"],
  ])("%j → %s", (range, text) => expect(footerText(range)).toBe(text));
});

describe("month grid padding and length", () => {
  test.each([
    [d(2026, 2, 1), 0, 28], // February 2026 begins on a Sunday
    [d(2025, 11, 30), 6, 30], // November 2025 begins on a Saturday
    [d(2028, 2, 10), 2, 29], // a leap February (Tuesday)
    [d(2026, 12, 31), 2, 31],
  ])("%s: %d empty cells, %d days", (month, padding, days) => {
    expect(monthLayout(month)).toEqual({ padding, days });
  });
  test("stepping from the 31st does not skip a month", () => {
    let view = d(2026, 1, 31);
    const months: number[] = [];
    for (let step = 0; step < 4; step++) {
      view = addMonths(view, 1);
      months.push(view.getMonth() + 1);
    }
    expect(months).toEqual([2, 3, 4, 5]);
  });
});

describe("day state", () => {
  const start = d(2026, 12, 5, 14);
  const end = d(2026, 12, 9, 8);
  test.each([
    [d(2026, 12, 4), { endPoint: false, inRange: false, isStart: false, isEnd: false }],
    [d(2026, 12, 5), { endPoint: true, inRange: true, isStart: true, isEnd: false }],
    [d(2026, 12, 7), { endPoint: false, inRange: true, isStart: false, isEnd: false }],
    [d(2026, 12, 9), { endPoint: true, inRange: true, isStart: false, isEnd: true }],
    [d(2026, 12, 10), { endPoint: false, inRange: false, isStart: false, isEnd: false }],
  ])("%s", (day, state) => expect(dayState(day, start, end)).toEqual(state));
  test("a start without an end is an end point, not a range", () => {
    expect(dayState(d(2026, 12, 5), start, null)).toEqual({ endPoint: true, inRange: false, isStart: true, isEnd: false });
  });
});
