import { useEffect } from "react";
import { useNavigate } from "react-router";
import { ReactFlowProvider } from "@xyflow/react";
import { toast } from "sonner";
import { StoredCanvasNotice } from "./canvasFiles/StoredCanvasNotice";
import { largeCanvasNotice } from "./canvasFiles/validate";
import { CanvasView } from "./canvas/CanvasView";
import { installFileDropGuard } from "./canvas/fileDropGuard";
import { flushCanvasSave, isCanvasOpen, useCanvasFlowStore } from "./stores/canvasFlowStore";
import { useWorkspaceStore } from "./stores/workspaceStore";

installFileDropGuard();

export function CanvasRoute() {
  const navigate = useNavigate();
  const activeCanvasId = useWorkspaceStore((state) => state.activeCanvasId);
  const openCanvas = useWorkspaceStore((state) => state.openCanvas);
  const loadedCanvasId = useCanvasFlowStore((state) => state.currentCanvasId);

  // Whoever makes a canvas active opens it; the route opens only one that is active but not
  // loaded (the active canvas kept across a restart).
  useEffect(() => {
    if (!activeCanvasId) navigate("/");
    else if (!isCanvasOpen(activeCanvasId)) openCanvas(activeCanvasId);
  }, [activeCanvasId, openCanvas, navigate]);

  // A stored canvas larger than an import may be opens all the same, with a word on why it is slow.
  useEffect(() => {
    if (!loadedCanvasId) return;
    const { nodes, edges } = useCanvasFlowStore.getState();
    const notice = largeCanvasNotice(nodes.length, edges.length);
    if (notice) toast.warning("Large canvas", { description: notice });
  }, [loadedCanvasId]);

  // A drag or a streamed answer still waiting to be saved is written when the canvas is left.
  useEffect(() => flushCanvasSave, []);

  if (!activeCanvasId) return null;
  return (
    <div className="h-screen w-screen bg-black overflow-hidden">
      <ReactFlowProvider>
        <CanvasView />
      </ReactFlowProvider>
      <StoredCanvasNotice />
    </div>
  );
}
