import { v4 as uuidv4 } from "uuid";
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { readStorage, removeStorage, writeStorage } from "@/storage/storage";
import { flowDataKey, flushCanvasSave, unloadCanvas, unreadableDataKey, useCanvasFlowStore } from "./canvasFlowStore";
import { isPlainObject, persistOptions, shallowMerge } from "@/storage/persisted";
import type { CanvasEdge, CanvasMeta, CanvasNode } from "./types";

export const UNTITLED_CANVAS = "Untitled Canvas";

/** Shown when a new canvas's data (an import, a copy) finds no room in local storage. */
export const CANVAS_NOT_STORED = "The canvas could not be stored: local storage is full. Delete canvases or large files and try again.";

export interface WorkspaceState {
  canvases: CanvasMeta[];
  activeCanvasId: string | null;
  addCanvas: () => string;
  deleteCanvas: (canvasId: string) => void;
  /** The copy's id, or null when there is no such canvas or its data could not be stored. */
  duplicateCanvas: (canvasId: string) => string | null;
  /** The new canvas's id, or null when its data could not be stored (then nothing is listed). */
  importCanvas: (title: string, nodes: CanvasNode[], edges: CanvasEdge[]) => string | null;
  setActiveCanvas: (canvasId: string | null) => void;
  /**
   * Opens a canvas: loads it into the canvas store and makes it the active one. The one way a
   * canvas is opened, so the two stores never name different canvases.
   */
  openCanvas: (canvasId: string) => void;
  updateCanvasMetadata: (canvasId: string, meta: Partial<CanvasMeta>) => void;
}

const now = () => new Date().toISOString();

// A stored list that is not a list of entries would break every view of it.
function mergeWorkspace(persisted: unknown, current: WorkspaceState): WorkspaceState {
  const merged = shallowMerge(persisted, current);
  const canvases = Array.isArray(merged.canvases) ? merged.canvases.filter(isPlainObject) : current.canvases;
  const activeCanvasId = typeof merged.activeCanvasId === "string" ? merged.activeCanvasId : null;
  return { ...merged, canvases: canvases as CanvasMeta[], activeCanvasId };
}

export const useWorkspaceStore = create<WorkspaceState>()(
  persist(
    (set, get) => ({
      canvases: [],
      activeCanvasId: null,
      addCanvas: () => {
        const time = now();
        const entry: CanvasMeta = { id: uuidv4(), title: UNTITLED_CANVAS, createdAt: time, updatedAt: time, nodesCount: 0 };
        set((state) => ({ canvases: [entry, ...state.canvases] }));
        return entry.id;
      },
      deleteCanvas: (canvasId) => {
        set((state) => ({
          canvases: state.canvases.filter((canvas) => canvas.id !== canvasId),
          activeCanvasId: state.activeCanvasId === canvasId ? null : state.activeCanvasId,
        }));
        unloadCanvas(canvasId);
        const removed = removeStorage(flowDataKey(canvasId));
        if (!removed.ok) console.warn("Failed to delete canvas data from storage", removed.error);
        removeStorage(unreadableDataKey(canvasId));
      },
      duplicateCanvas: (canvasId) => {
        const original = get().canvases.find((canvas) => canvas.id === canvasId);
        if (!original) return null;
        const copy: CanvasMeta = { ...original, id: uuidv4(), title: `${original.title} (Copy)`, updatedAt: now() };
        const oldKey = flowDataKey(canvasId);
        const newKey = flowDataKey(copy.id);
        flushCanvasSave();
        const data = readStorage(oldKey);
        if (data === null) {
          console.warn(`[Duplicate] Could not find any storage key containing ID: ${canvasId}`);
        } else if (data !== "") {
          const written = writeStorage(newKey, data);
          if (!written.ok) {
            console.error("[Duplicate] Failed to duplicate canvas data", written.error);
            return null;
          }
          console.log(`[Duplicate] Copied data from ${oldKey} to ${newKey}`);
        }
        set((state) => ({ canvases: [copy, ...state.canvases] }));
        return copy.id;
      },
      importCanvas: (title, nodes, edges) => {
        const time = now();
        const entry: CanvasMeta = { id: uuidv4(), title, createdAt: time, updatedAt: time, nodesCount: nodes.length };
        const written = writeStorage(flowDataKey(entry.id), JSON.stringify({ nodes, edges }));
        if (!written.ok) {
          console.error("[Import] Failed to save imported canvas data", written.error);
          return null;
        }
        console.log(`[Import] Saved flow data for canvas ${entry.id}`);
        set((state) => ({ canvases: [entry, ...state.canvases] }));
        return entry.id;
      },
      setActiveCanvas: (canvasId) => set({ activeCanvasId: canvasId }),
      openCanvas: (canvasId) => {
        useCanvasFlowStore.getState().loadCanvas(canvasId);
        set({ activeCanvasId: canvasId });
      },
      updateCanvasMetadata: (canvasId, meta) =>
        set((state) => ({
          canvases: state.canvases.map((canvas) => (canvas.id === canvasId ? { ...canvas, ...meta } : canvas)),
        })),
    }),
    persistOptions<WorkspaceState>("zirvant-workspace", "canvas list", mergeWorkspace),
  ),
);

/** The title shown for a canvas: its entry's title, or "Untitled Canvas". */
export function canvasTitle(canvases: readonly CanvasMeta[], canvasId: string | null | undefined): string {
  return canvases.find((canvas) => canvas.id === canvasId)?.title || UNTITLED_CANVAS;
}
