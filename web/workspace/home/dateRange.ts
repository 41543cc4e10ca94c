// The pure rules of the date range filter.
import {
  endOfDay,
  endOfMonth,
  format,
  isSameDay,
  isWithinInterval,
  startOfDay,
  startOfMonth,
  subDays,
  subMonths,
} from "date-fns";

export const PRESETS = ["Today", "Yesterday", "Last 7 Days", "Last 30 Days", "This Month", "Last Month", "Custom Range"] as const;
export type Preset = (typeof PRESETS)[number];

export interface PendingRange {
  start: Date | null;
  end: Date | null;
}

/** The pending range a preset sets, from the moment `now`. */
export function presetRange(preset: Preset, now: Date): PendingRange {
  switch (preset) {
    case "Today":
      return { start: startOfDay(now), end: endOfDay(now) };
    case "Yesterday":
      return { start: startOfDay(subDays(now, 1)), end: endOfDay(subDays(now, 1)) };
    case "Last 7 Days":
      return { start: subDays(now, 6), end: endOfDay(now) };
    case "Last 30 Days":
      return { start: subDays(now, 29), end: endOfDay(now) };
    case "This Month":
      return { start: startOfMonth(now), end: endOfMonth(now) };
    case "Last Month":
      return { start: startOfMonth(subMonths(now, 1)), end: endOfMonth(subMonths(now, 1)) };
    case "Custom Range":
      return { start: null, end: null };
  }
}

/** The click rule: a new start, or the end (swapping when the day is before the start). */
export function clickDay(range: PendingRange, day: Date): PendingRange {
  if (range.start === null || range.end !== null) return { start: day, end: null };
  if (day < range.start) return { start: day, end: range.start };
  return { start: range.start, end: day };
}

/** "01/12/2026 - 14/12/2026", "01/12/2026 - ...", or "Select a range". */
export function footerText(range: PendingRange): string {
  if (range.start && range.end) return `${format(range.start, "dd/MM/yyyy")} - ${format(range.end, "dd/MM/yyyy")}`;
  if (range.start) return `${format(range.start, "dd/MM/yyyy")} - ...`;
  return "Select a range";
}

/** The padding before the 1st (its weekday, Sunday 0) and the number of days of the month. */
export function monthLayout(monthDate: Date): { padding: number; days: number } {
  const first = new Date(monthDate.getFullYear(), monthDate.getMonth(), 1);
  const lastDay = new Date(monthDate.getFullYear(), monthDate.getMonth() + 1, 0);
  return { padding: first.getDay(), days: lastDay.getDate() };
}

export interface DayState {
  endPoint: boolean;
  inRange: boolean;
  isStart: boolean;
  isEnd: boolean;
}

export function dayState(day: Date, start: Date | null, end: Date | null): DayState {
  const isStart = start !== null && isSameDay(day, start);
  const isEnd = end !== null && isSameDay(day, end);
  const inRange =
    start !== null && end !== null && isWithinInterval(day, { start: startOfDay(start), end: startOfDay(end) });
  return { endPoint: isStart || isEnd, inRange, isStart, isEnd };
}
