import { useState } from "react";
import { Panel, useReactFlow, useViewport } from "@xyflow/react";
import { FitCornersIcon, GearIcon, MinusMarkIcon, PlusMarkIcon, RedoCircleIcon, UndoCircleIcon } from "@/ui/icons";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { CanvasSettingsDialog } from "./CanvasSettingsDialog";
import { zoomReadout } from "./layout";

const PILL_BUTTON = "text-(--ws-text-muted) hover:text-(--text-main) transition-colors light:ink";
const DIVIDER = "w-px h-5 bg-(--ws-border)";

/** A random offset in [-10, 10), so that nodes added in a row do not hide one another. */
const jitter = () => Math.random() * 20 - 10;

export function CanvasToolbar() {
  const { zoom } = useViewport();
  const { zoomIn, zoomOut, fitView, screenToFlowPosition } = useReactFlow();
  const addChatNode = useCanvasFlowStore((state) => state.addChatNode);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const addNode = () => {
    const centre = screenToFlowPosition({ x: window.innerWidth / 2, y: window.innerHeight / 2 });
    addChatNode(centre.x + jitter(), centre.y + jitter());
  };

  return (
    // On a layer of its own from the start: WebKit otherwise paints the toolbar with the page and
    // lifts it onto a layer only once a node is moved under it, a step after which a moved node was
    // seen drawn over the toolbar while the toolbar still took the clicks.
    <Panel position="bottom-center" className="flex items-center gap-4 mb-6 will-change-transform">
      <div className="flex items-center h-12 bg-(--nav-pill-bg) border border-(--ws-border) rounded-full px-4 py-2 shadow-xl gap-4">
        <div className="flex items-center gap-3">
          <button type="button" aria-label="Undo" className={PILL_BUTTON}>
            <UndoCircleIcon className="w-5 h-5" />
          </button>
          <button type="button" aria-label="Redo" className={PILL_BUTTON}>
            <RedoCircleIcon className="w-5 h-5" />
          </button>
        </div>
        <div className={DIVIDER} />
        <div className="flex items-center gap-3 min-w-[100px] justify-center">
          <button type="button" aria-label="Zoom Out" className={PILL_BUTTON} onClick={() => void zoomOut({ duration: 0 })}>
            <MinusMarkIcon className="w-4 h-4" />
          </button>
          <span data-testid="zoom-readout" className="text-(--color-zinc-200) text-sm font-mono w-10 text-center select-none">
            {zoomReadout(zoom)}
          </span>
          <button type="button" aria-label="Zoom In" className={PILL_BUTTON} onClick={() => void zoomIn({ duration: 0 })}>
            <PlusMarkIcon className="w-4 h-4" />
          </button>
        </div>
        <div className={DIVIDER} />
        <div className="flex items-center gap-3">
          <button type="button" aria-label="Fit View" className={PILL_BUTTON} onClick={() => void fitView({ duration: 800 })}>
            <FitCornersIcon className="w-5 h-5" />
          </button>
          <button type="button" aria-label="Settings" className={PILL_BUTTON} onClick={() => setSettingsOpen(true)}>
            <GearIcon className="w-5 h-5" />
          </button>
        </div>
      </div>
      <button
        type="button"
        onClick={addNode}
        className="flex shrink-0 h-12 items-center gap-2 bg-linear-to-r from-(--btn-grad-start) to-(--btn-grad-end) hover:from-(--color-accent-light) hover:to-(--color-accent-main) text-(--ws-btn-text) px-6 py-2.5 rounded-full shadow-lg transition-all transform hover:scale-105 active:scale-95 font-medium"
      >
        <PlusMarkIcon className="w-5 h-5" />
        Add Node
      </button>
      <CanvasSettingsDialog isOpen={settingsOpen} onOpenChange={setSettingsOpen} />
    </Panel>
  );
}
