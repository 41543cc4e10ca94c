// Date helpers of the home page, the search palette and the date filter.
// date-fns 4, default locale en-US, weeks from Sunday.
import { endOfDay, formatDistanceToNow, isValid, isWithinInterval, startOfDay } from "date-fns";
import type { CanvasMeta } from "@/workspace/stores/types";

/** A start and an end date, each possibly empty: the date filter's result. */
export interface DateRange {
  start: Date | null;
  end: Date | null;
}

/** Shown in place of a date that does not read as one. */
export const UNKNOWN_DATE = "—";

/** The stored ISO text as a date, or null when it does not read as one. */
export function readDate(text: unknown): Date | null {
  if (typeof text !== "string" && typeof text !== "number") return null;
  const date = new Date(text);
  return isValid(date) ? date : null;
}

// On purpose: date-fns throws a RangeError on an invalid
// date, which would leave the start page blank at every start; such a date shows UNKNOWN_DATE.
/** formatDistanceToNow with the suffix ("5 minutes ago", "in 2 days"), or UNKNOWN_DATE. */
export function relativeTime(text: unknown): string {
  const date = readDate(text);
  return date ? formatDistanceToNow(date, { addSuffix: true }) : UNKNOWN_DATE;
}

/** The web view's en-US date ("Dec 14, 2026"), or UNKNOWN_DATE. */
export function createdDate(text: unknown): string {
  const date = readDate(text);
  return date ? date.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" }) : UNKNOWN_DATE;
}

/** The filter is active when both ends of the applied range are set. */
export function isFilterActive(range: DateRange): boolean {
  return range.start !== null && range.end !== null;
}

/** The canvases shown: while the filter is active those created within its whole days. */
export function shownCanvases(canvases: readonly CanvasMeta[], range: DateRange): CanvasMeta[] {
  if (!isFilterActive(range)) return [...canvases];
  const interval = { start: startOfDay(range.start!), end: endOfDay(range.end!) };
  return canvases.filter((canvas) => {
    const created = readDate(canvas.createdAt);
    return created !== null && isWithinInterval(created, interval);
  });
}

/** "0 Canvases", "1 Canvas", "2 Canvases". */
export function countLine(count: number): string {
  return `${count} ${count === 1 ? "Canvas" : "Canvases"}`;
}
