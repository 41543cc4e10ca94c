// Upkeep of the open canvas's list entry, run by the root component on every render.
import { useEffect } from "react";
import { useLocation } from "react-router";
import { flushCanvasSave, useCanvasFlowStore } from "./stores/canvasFlowStore";
import { useWorkspaceStore } from "./stores/workspaceStore";

export function canvasMetadataSync(): void {
  // Nodes the view cannot draw are still the canvas's.
  const nodesCount = useCanvasFlowStore((state) => state.nodes.length + state.unshown.nodes.length);
  const currentCanvasId = useCanvasFlowStore((state) => state.currentCanvasId);
  const activeCanvasId = useWorkspaceStore((state) => state.activeCanvasId);
  const { pathname } = useLocation();

  useEffect(() => {
    if (activeCanvasId && currentCanvasId === activeCanvasId) {
      useWorkspaceStore.getState().updateCanvasMetadata(activeCanvasId, { nodesCount, updatedAt: new Date().toISOString() });
    }
  }, [nodesCount, currentCanvasId, activeCanvasId]);

  // A delayed save (a drag, a streamed answer) is written before another page shows.
  useEffect(() => flushCanvasSave(), [pathname]);
}
