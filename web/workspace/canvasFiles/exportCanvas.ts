// Saves the open canvas to a file, or downloads it when the file cannot be written.
import { toast } from "sonner";
import { save } from "@/bridge/dialog";
import { flushCanvasSave, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import type { CanvasEdge, CanvasNode } from "@/workspace/stores/types";
import { canvasTitle, useWorkspaceStore } from "@/workspace/stores/workspaceStore";

export const CANVAS_FILE_ENDING = ".plinthar.json";

/** WebKit may abort a download whose object URL is already released; keep it this long. */
export const DOWNLOAD_URL_LIFETIME_MS = 60_000;

export interface CanvasExport {
  version: 1;
  title: string;
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  exportedAt: string;
}

/** The title with everything but ASCII letters, digits, "_", "-" and spaces dropped. */
export function canvasFileName(title: string): string {
  return `${title.replace(/[^a-zA-Z0-9_\- ]/g, "").trim() || "canvas"}${CANVAS_FILE_ENDING}`;
}

function lastPathPart(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

/** Saves `blob` under `fileName` through a temporary link to an object URL of the page's own. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

/**
 * Writes `text` to a file the user picks in the save dialog, or downloads it when the dialog or
 * the write fails. Whether the text went anywhere (false: the dialog was cancelled).
 */
async function saveText(text: string, fileName: string, filter: { name: string; extensions: string[] }, type: string): Promise<boolean> {
  const { exportPath } = useSettingsStore.getState();
  try {
    const path = await save({
      defaultPath: exportPath ? `${exportPath}/${fileName}` : fileName,
      filters: [filter],
    });
    if (!path) return false;
    const { writeTextFile } = await import("@/bridge/fs");
    await writeTextFile(path, text);
    toast.success("Canvas exported successfully", { description: lastPathPart(path) });
  } catch (error) {
    console.error("[Export] Failed", error);
    downloadBlob(new Blob([text], { type }), fileName);
    toast.success("Canvas exported", { description: `Downloaded as ${fileName}` });
  }
  return true;
}

export async function exportCanvas(): Promise<void> {
  flushCanvasSave();
  const { nodes, edges, currentCanvasId } = useCanvasFlowStore.getState();
  const title = canvasTitle(useWorkspaceStore.getState().canvases, currentCanvasId);
  const file: CanvasExport = { version: 1, title, nodes, edges, exportedAt: new Date().toISOString() };
  await saveText(JSON.stringify(file, null, 2), canvasFileName(title), { name: "Plinthar Canvas", extensions: ["json"] }, "application/json");
}

/** The file name of a canvas's unreadable stored text: not a canvas file, so not its ending. */
export function unreadableFileName(title: string): string {
  return canvasFileName(title).replace(CANVAS_FILE_ENDING, ".unreadable.txt");
}

/**
 * Saves the open canvas's stored text that could not be read, as it is, to a file; once it is
 * saved, the app forgets it.
 */
export async function exportUnreadable(): Promise<void> {
  const { unreadable, currentCanvasId } = useCanvasFlowStore.getState();
  if (!unreadable || !currentCanvasId) return;
  const title = canvasTitle(useWorkspaceStore.getState().canvases, currentCanvasId);
  const saved = await saveText(unreadable.text, unreadableFileName(title), { name: "Text", extensions: ["txt"] }, "text/plain");
  if (saved && useCanvasFlowStore.getState().currentCanvasId === currentCanvasId) useCanvasFlowStore.getState().discardUnreadable();
}
