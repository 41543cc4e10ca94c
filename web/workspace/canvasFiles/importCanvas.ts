// Reads a canvas file chosen in the page's file picker and opens it as a new canvas.
import type { ChangeEvent } from "react";
import { toast } from "sonner";
import { CANVAS_NOT_STORED, useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { checkCanvasData, exceedsCanvasLimits, MAX_CANVAS_EDGES, MAX_CANVAS_NODES } from "./validate";

/**
 * Local storage holds about 5 MiB for every canvas together; a file several times that size
 * cannot be stored however it is written, so it is refused before it is read.
 */
export const MAX_IMPORT_BYTES = 20 * 1024 * 1024;

function importedTitle(title: unknown): string {
  return title !== undefined && title !== false && title !== 0 && title !== null && title !== ""
    ? `${String(title)} (Imported)`
    : "Imported Canvas";
}

/** Imports the text of a canvas file and shows the outcome. */
export function importCanvasText(text: string): void {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
    if (parsed === null) throw new Error("The file holds null.");
  } catch (error) {
    console.error("[Import] Failed to parse file", error);
    toast.error("Import failed", { description: "The file is not valid JSON." });
    return;
  }
  const checked = checkCanvasData(parsed);
  if (!checked.ok) {
    toast.error("Invalid file", { description: checked.problem });
    return;
  }
  const { nodes, edges } = checked;
  if (exceedsCanvasLimits(nodes.length, edges.length)) {
    toast.error("Import failed", {
      description: `The canvas holds ${nodes.length} nodes and ${edges.length} edges; the app opens canvases of at most ${MAX_CANVAS_NODES} nodes and ${MAX_CANVAS_EDGES} edges.`,
    });
    return;
  }
  const title = importedTitle((parsed as { title?: unknown }).title);
  const canvasId = useWorkspaceStore.getState().importCanvas(title, nodes, edges);
  if (!canvasId) {
    toast.error("Import failed", { description: CANVAS_NOT_STORED });
    return;
  }
  toast.success("Canvas imported successfully", {
    description: `${title} — ${nodes.length} nodes, ${edges.length} edges`,
  });
  useWorkspaceStore.getState().openCanvas(canvasId);
}

/** Change handler of the hidden file input (accept ".json"). */
export function importCanvasFile(event: ChangeEvent<HTMLInputElement>): Promise<void> {
  const input = event.target;
  const file = input.files?.[0];
  input.value = "";
  if (!file) return Promise.resolve();
  if (file.size > MAX_IMPORT_BYTES) {
    toast.error("Import failed", {
      description: `The file is too large to import (${(file.size / 1024 / 1024).toFixed(1)} MB); local storage holds about 5 MB.`,
    });
    return Promise.resolve();
  }
  return file.text().then(
    (text) => {
      if (typeof text === "string") importCanvasText(text);
    },
    () => {},
  );
}
