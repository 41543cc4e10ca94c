// The file node's rules: the size limit, the size text, the type icon, and whether a file fits.
import { File, FileCode, FileImage, FileText, type LucideIcon } from "lucide-react";
import { canvasEntryText, flowDataKey, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { storageCost, storageRoomAfter } from "@/storage/storage";
import type { CanvasEdge, CanvasNode } from "@/workspace/stores/types";

export const MAX_FILE_BYTES = 5 * 1024 * 1024;

export const FILE_ACCEPT = ".pdf,.txt,.md,.csv,.json,.docx,.xlsx,.png,.jpg,.jpeg,.gif,.webp";

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function fileTypeIcon(mimeType: string): LucideIcon {
  if (mimeType.startsWith("image/")) return FileImage;
  if (mimeType === "application/pdf" || mimeType.includes("word") || mimeType.includes("office")) return FileText;
  if (mimeType.startsWith("text/") || mimeType === "application/json") return FileCode;
  return File;
}

/** The refusal text for a file over the limit, or null. */
export function fileSizeError(bytes: number): string | null {
  return bytes > MAX_FILE_BYTES ? `File too large (max 5 MB). Got ${formatFileSize(bytes)}.` : null;
}

/**
 * The refusal text when the canvas with these nodes would not fit in local storage, or null.
 * Units are Latin-1 characters, which is what the quota counts.
 */
export function storageFitError(canvasId: string, nodes: CanvasNode[], edges: CanvasEdge[]): string | null {
  const key = flowDataKey(canvasId);
  const text = canvasEntryText(nodes, edges, useCanvasFlowStore.getState().unshown);
  const room = storageRoomAfter(key, text);
  if (room >= 0) return null;
  const needed = storageCost(key) + storageCost(text);
  const left = Math.max(0, room + needed);
  return `Local storage is full: this canvas would need ${formatFileSize(needed)} with the file, but only ${formatFileSize(left)} is left for it. Delete canvases or large files first.`;
}
