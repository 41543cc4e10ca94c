import { useEffect } from "react";
import { useNavigate } from "react-router";
import { ReactFlowProvider } from "@xyflow/react";
import { CanvasView } from "./canvas/CanvasView";
import { installFileDropGuard } from "./canvas/fileDropGuard";
import { flushCanvasSave, useCanvasFlowStore } from "./stores/canvasFlowStore";
import { useWorkspaceStore } from "./stores/workspaceStore";

installFileDropGuard();

export function CanvasRoute() {
  const navigate = useNavigate();
  const activeCanvasId = useWorkspaceStore((state) => state.activeCanvasId);
  const loadCanvas = useCanvasFlowStore((state) => state.loadCanvas);

  useEffect(() => {
    if (!activeCanvasId) navigate("/");
    else loadCanvas(activeCanvasId);
  }, [activeCanvasId, loadCanvas, navigate]);

  // A drag or a streamed answer still waiting to be saved is written when the canvas is left.
  useEffect(() => flushCanvasSave, []);

  if (!activeCanvasId) return null;
  return (
    <div className="h-screen w-screen bg-black overflow-hidden">
      <ReactFlowProvider>
        <CanvasView />
      </ReactFlowProvider>
    </div>
  );
}
