// The rows of the canvas search palette.
import type { CanvasMeta } from "@/workspace/stores/types";
import { readDate } from "./dates";

export const RECENT_WINDOW_MS = 1440 * 60 * 1000;

/** Titles that contain the search text, case-insensitively (a plain substring test). */
export function matchCanvases(canvases: readonly CanvasMeta[], search: string): CanvasMeta[] {
  if (search === "") return [...canvases];
  const needle = search.toLowerCase();
  return canvases.filter((canvas) => String(canvas.title ?? "").toLowerCase().includes(needle));
}

/**
 * Splits the matches at the cut-off (now less 24 hours): updated later is recent, at or before
 * it older; an updatedAt that does not read as a date counts as older. Store order stays.
 */
export function groupRows(matches: readonly CanvasMeta[], now: number): { recent: CanvasMeta[]; older: CanvasMeta[] } {
  const cutOff = now - RECENT_WINDOW_MS;
  const recent: CanvasMeta[] = [];
  const older: CanvasMeta[] = [];
  for (const canvas of matches) {
    const updated = readDate(canvas.updatedAt);
    if (updated !== null && updated.getTime() > cutOff) recent.push(canvas);
    else older.push(canvas);
  }
  return { recent, older };
}

/** The selected index after an arrow key, cyclic; unchanged with no rows. */
export function stepIndex(index: number, rows: number, key: "ArrowDown" | "ArrowUp"): number {
  if (rows === 0) return index;
  return key === "ArrowDown" ? (index + 1) % rows : (index - 1 + rows) % rows;
}
