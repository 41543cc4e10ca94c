import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useReactFlow } from "@xyflow/react";
import {
  ChevronRight,
  Download,
  Eraser,
  Globe,
  LifeBuoy,
  Maximize,
  Maximize2,
  Minimize2,
  MonitorPlay,
} from "lucide-react";
import { cn } from "@/ui/utils";
import { nodeKinds, type NodeMenuEntry } from "@/workspace/nodes/registry";

export interface CanvasContextMenuProps {
  top: number;
  left: number;
  onClose: () => void;
  onAddNode: (type: string) => void;
  onTidyUp: () => void;
  onMinimizeAll: () => void;
  onMaximizeAll: () => void;
  onExport: () => void;
}

const ITEM =
  "w-full flex items-center gap-3 px-3 py-2 text-[13px] text-zinc-300 hover:bg-zinc-800/80 hover:text-white light:hover:text-(--text-main) transition-colors text-left group";
const HEADING = "px-3 py-2 text-[11px] font-semibold text-zinc-500 uppercase tracking-wider";
const SEPARATOR = "h-px bg-zinc-800 my-1 mx-0";

export function ContextMenuItem({ icon, label, onClick }: { icon: ReactNode; label: string; onClick: () => void }) {
  return (
    <button type="button" className={ITEM} onClick={onClick}>
      <span className="text-zinc-400 group-hover:text-white light:group-hover:text-(--text-main) transition-colors">{icon}</span>
      {label}
    </button>
  );
}

type AddEntry = NodeMenuEntry & { type: string };

// Rows for types no kind is registered for: the view adds a node of the fallback kind.
const STAND_IN_ENTRIES: AddEntry[] = [
  { type: "web", label: "Web Node", icon: <Globe className="w-4 h-4" />, order: 30 },
  // lucide-react no longer ships brand icons; a play screen stands in for the YouTube mark.
  { type: "youtube", label: "Youtube Node", icon: <MonitorPlay className="w-4 h-4" />, order: 40 },
];

/** The "Add" rows: every registered kind's entry and the stand-ins, in their order. */
export function addEntries(): AddEntry[] {
  const kindEntries = nodeKinds().flatMap((kind) => (kind.menu ? [{ ...kind.menu, type: kind.type }] : []));
  return [...kindEntries, ...STAND_IN_ENTRIES].sort((a, b) => a.order - b.order);
}

/** Room kept between the menu and the view's edges. */
export const MENU_MARGIN = 8;

export interface Box {
  width: number;
  height: number;
}

/**
 * Where the menu opened at `at` goes so that all of it is inside the view: moved left or up
 * as far as needed, and no taller than the view, in which case it scrolls.
 */
export function placeMenu(at: { top: number; left: number }, menu: Box, view: Box): { top: number; left: number; maxHeight: number } {
  const maxHeight = Math.max(0, view.height - 2 * MENU_MARGIN);
  const height = Math.min(menu.height, maxHeight);
  const fit = (start: number, size: number, room: number) => Math.max(MENU_MARGIN, Math.min(start, room - MENU_MARGIN - size));
  return { top: fit(at.top, height, view.height), left: fit(at.left, menu.width, view.width), maxHeight };
}

export function CanvasContextMenu({ top, left, onClose, onAddNode, onTidyUp, onMinimizeAll, onMaximizeAll, onExport }: CanvasContextMenuProps) {
  const { fitView } = useReactFlow();
  const box = useRef<HTMLDivElement>(null);
  // Drawn hidden and without its opening animation until placed: WebKit runs the animation
  // from where the menu first stood, so it would show there, cut off, until the animation ends.
  const [placed, setPlaced] = useState<{ top: number; left: number; maxHeight?: number } | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    const view = element?.offsetParent;
    if (!element || !view) return setPlaced({ top, left });
    const menu = { width: element.offsetWidth, height: element.scrollHeight };
    setPlaced(placeMenu({ top, left }, menu, { width: view.clientWidth, height: view.clientHeight }));
  }, [top, left]);
  // Every entry closes the menu at once, also one whose work goes on (the export's dialog).
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <div
      ref={box}
      role="menu"
      style={placed ? { ...placed, overflowY: "auto" } : { top, left, visibility: "hidden" }}
      className={cn(
        "absolute z-50 w-64 bg-black/95 light:bg-white/95 backdrop-blur-sm border border-zinc-800 rounded-lg shadow-2xl overflow-hidden text-zinc-100 py-1",
        placed && "animate-in fade-in zoom-in-95 duration-100",
      )}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className={HEADING}>View</div>
      <div className="flex flex-col gap-0.5">
        <ContextMenuItem icon={<Maximize className="w-4 h-4" />} label="Fit View" onClick={run(() => void fitView({ duration: 800 }))} />
        <ContextMenuItem icon={<Eraser className="w-4 h-4" />} label="Tidy Up" onClick={run(onTidyUp)} />
        <ContextMenuItem icon={<Minimize2 className="w-4 h-4" />} label="Minimize All Nodes" onClick={run(onMinimizeAll)} />
        <ContextMenuItem icon={<Maximize2 className="w-4 h-4" />} label="Maximize All Nodes" onClick={run(onMaximizeAll)} />
      </div>
      <div className={SEPARATOR} />
      <div className={HEADING}>Add</div>
      <div className="flex flex-col gap-0.5">
        {addEntries().map((entry) => (
          <ContextMenuItem key={entry.label} icon={entry.icon} label={entry.label} onClick={run(() => onAddNode(entry.type))} />
        ))}
      </div>
      <div className={SEPARATOR} />
      <div className="flex flex-col gap-0.5 mt-1">
        <button type="button" className={ITEM.replace("gap-3", "justify-between")} onClick={run(onExport)}>
          <span className="flex items-center gap-3">
            <Download className="w-4 h-4 text-zinc-400 group-hover:text-white light:group-hover:text-(--text-main)" />
            Download Canvas
          </span>
          <ChevronRight className="w-3 h-3 text-zinc-600 group-hover:text-zinc-400" />
        </button>
        <ContextMenuItem icon={<LifeBuoy className="w-4 h-4" />} label="Feedback" onClick={run(() => {})} />
      </div>
    </div>
  );
}
