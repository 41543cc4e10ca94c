// The canvas store as the store's own tests use it: emptied before each test, canvas "c1" by
// default, its stored entry read back as text.
import { afterEach, beforeEach, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { flushCanvasSave, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";

export const KEY = "flow-data-c1";
export const store = () => useCanvasFlowStore.getState();
export const stored = () => localStorage.getItem(KEY);

export function open(canvasId = "c1") {
  store().loadCanvas(canvasId);
}

/** Empties the store and storage before each test, and writes what is pending after it. */
export function useCanvasStoreTestHooks(): void {
  beforeEach(() => {
    useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
    resetStorageForTests();
  });
  afterEach(() => {
    flushCanvasSave();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}
