// The chrome of a canvas node: resizer, handle knobs, card, header with title, badge and menu,
// colour, duplicate and delete.
import { memo, useState, type ReactNode, type SyntheticEvent } from "react";
import { Handle, NodeResizer, Position, useReactFlow } from "@xyflow/react";
import { Paperclip } from "lucide-react";
import { Button } from "@/ui/button";
import { Card } from "@/ui/card";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "@/ui/dropdown-menu";
import { BinIcon, DotsSquareIcon, GripDotsIcon, RingSpokesIcon } from "@/ui/icons";
import { cn } from "@/ui/utils";
import { copyOfNode, patchNodeData, withoutNode, withoutNodeEdges } from "@/workspace/canvas/layout";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import { nodeKind, type FrameKind } from "./registry";

export const NODE_COLORS = [
  { name: "Default", value: "" },
  { name: "Purple", value: "#a855f7" },
  { name: "Blue", value: "#3b82f6" },
  { name: "Green", value: "#22c55e" },
  { name: "Yellow", value: "#eab308" },
  { name: "Red", value: "#ef4444" },
  { name: "Orange", value: "#f97316" },
] as const;

/**
 * The resize edges are mounted only while the pointer is over the node or a resize runs:
 * eight invisible controls on every node made each frame of a drag on a large canvas several
 * times slower, and a mouse reaches an edge only by passing over the node. A touch lands
 * without passing over anything, so where a touch screen is present they are always there.
 */
const RESIZER_ALWAYS_MOUNTED =
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(any-pointer: coarse)").matches;

const RESIZER_LINE_STYLE = { opacity: 0 };
const RESIZER_HANDLE_STYLE = { width: 10, height: 10, borderRadius: 5, opacity: 0 };

const stop = (event: SyntheticEvent) => event.stopPropagation();

/**
 * Spread on content drawn in a portal: React passes its events up the component tree, so a
 * click in a menu would otherwise also reach the node or the pane behind it.
 */
export const portalEventGuard = {
  onClick: stop,
  onDoubleClick: stop,
  onPointerDown: stop,
  onMouseDown: stop,
  onContextMenu: stop,
  onKeyDown: stop,
};

/**
 * Merges `patch` into one node's data through the store. Nodes call the store when an event
 * comes, rather than subscribing to it, so a drag does not wake every node on the canvas.
 */
export function setNodeData(nodeId: string, patch: Record<string, unknown>): void {
  useCanvasFlowStore.getState().setNodes((nodes) => patchNodeData(nodes, nodeId, patch));
}

/**
 * A node component that renders again only when its id, data or selection changes. The flow
 * also passes position and size, which change on every step of a drag, and measured sizes
 * while a canvas opens; a node draws itself from the first three alone.
 */
export function memoNode<P extends { id: string; data: unknown; selected?: boolean }>(component: (props: P) => ReactNode) {
  return memo(component, (prev, next) => prev.id === next.id && prev.data === next.data && prev.selected === next.selected);
}

/** Adds a copy of a node through the flow, with an id no node on the canvas has. */
export function useDuplicateNode(nodeId: string, titleBase: string): () => void {
  const { getNodes, addNodes } = useReactFlow<CanvasNode>();
  return () => {
    const nodes = getNodes();
    const node = nodes.find((candidate) => candidate.id === nodeId);
    if (node) addNodes(copyOfNode(node, nodes, titleBase));
  };
}

function HandleKnob({ type }: { type: "source" | "target" }) {
  const right = type === "source";
  return (
    <div className={cn("absolute top-1/2 -translate-y-1/2 z-50 w-6 h-12 flex items-center justify-center", right ? "-right-3" : "-left-3")}>
      <GripDotsIcon className="w-6 h-6 bg-(--color-gray-950) rounded-full" />
      <Handle
        type={type}
        position={right ? Position.Right : Position.Left}
        className={cn("opacity-0 w-full! h-full! border-0! bg-transparent cursor-crosshair", right ? "mr-3" : "ml-3")}
      />
    </div>
  );
}

export interface NodeFrameProps {
  id: string;
  data: { title?: string | null; color?: string };
  selected: boolean;
  /** The node's type: its registered kind gives the frame's texts and minimum size. */
  type: string;
  badge?: ReactNode;
  children: ReactNode;
}

/** Lives in the open menu only, so that closed nodes keep no subscription to the flow. */
function DuplicateMenuItem({ id, kind }: { id: string; kind: FrameKind }) {
  const duplicate = useDuplicateNode(id, kind.copyTitleBase);
  return (
    <DropdownMenuItem className="gap-2 cursor-pointer focus:bg-zinc-800 focus:text-white" onSelect={duplicate}>
      <RingSpokesIcon className="w-4 h-4" />
      {kind.duplicateLabel}
    </DropdownMenuItem>
  );
}

export function NodeFrame({ id, data, selected, type, badge, children }: NodeFrameProps) {
  const { frame: kind, minSize } = nodeKind(type);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [pointerOver, setPointerOver] = useState(false);
  const [resizing, setResizing] = useState(false);
  const coloured = typeof data.color === "string" && data.color !== "";
  const frameColor = coloured ? data.color! : "var(--color-grad-start)";
  const title = data.title ?? kind.fallbackTitle;

  const remove = () => {
    const { setNodes, setEdges } = useCanvasFlowStore.getState();
    setNodes((nodes) => withoutNode(nodes, id));
    setEdges((edges) => withoutNodeEdges(edges, id));
    setDeleteOpen(false);
  };

  return (
    <div
      className={cn("relative group w-full h-full", kind.outerMinClass)}
      onPointerEnter={() => setPointerOver(true)}
      onPointerLeave={() => setPointerOver(false)}
    >
      {(pointerOver || resizing || RESIZER_ALWAYS_MOUNTED) && (
        <NodeResizer
          color={frameColor}
          isVisible
          minWidth={minSize.width}
          minHeight={minSize.height}
          lineStyle={RESIZER_LINE_STYLE}
          handleStyle={RESIZER_HANDLE_STYLE}
          onResizeStart={() => setResizing(true)}
          onResizeEnd={() => setResizing(false)}
        />
      )}
      {kind.inputHandle && <HandleKnob type="target" />}
      <HandleKnob type="source" />
      <Card
        className="w-full h-full bg-(--color-white-black) text-(--text-main) shadow-2xl transition-all duration-200 rounded-xl flex flex-col gap-0 overflow-hidden p-0"
        style={{
          width: "100%",
          height: "100%",
          minWidth: minSize.width,
          minHeight: minSize.height,
          boxShadow: selected ? `0 0 0 2px ${frameColor}` : "none",
          border: selected ? "1px solid transparent" : "0px",
        }}
      >
        <div
          className={cn(
            "h-12 min-h-12 flex items-center justify-between px-4 transition-colors duration-200",
            kind.headerClass,
            coloured ? "text-white" : cn("bg-(--color-white-black) border-b", kind.borderClass),
          )}
          style={coloured ? { backgroundColor: data.color } : undefined}
        >
          <div className="flex items-center gap-2 max-w-[200px] min-w-0">
            {kind.showPaperclip && <Paperclip className={cn("w-4 h-4 shrink-0", coloured ? "text-white" : "text-(--color-indigo-400)")} />}
            <span className="font-semibold text-base tracking-tight truncate">{title}</span>
          </div>
          <div className={cn("flex items-center gap-2", kind.controlsClass)}>
            {badge}
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="ghost" size="icon" className="h-6 w-6 hover:bg-black/10" aria-label="Node Options">
                  <DotsSquareIcon className="w-6 h-6" />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end" className="w-48 bg-(--dropdown-bg) border-zinc-800 text-zinc-200" {...portalEventGuard}>
                <DropdownMenuLabel className={kind.menuLabelClass}>Node Options</DropdownMenuLabel>
                <DropdownMenuSeparator className="bg-zinc-800" />
                <DropdownMenuSub>
                  <DropdownMenuSubTrigger className={cn("gap-2 focus:bg-zinc-800 focus:text-white", kind.colorTriggerClass)}>
                    <RingSpokesIcon className="w-4 h-4" />
                    {kind.colorLabel}
                  </DropdownMenuSubTrigger>
                  <DropdownMenuSubContent className="bg-(--dropdown-bg) border-zinc-800 p-2 grid grid-cols-4 gap-2" {...portalEventGuard}>
                    {NODE_COLORS.map((swatch) => (
                      <button
                        key={swatch.name}
                        type="button"
                        aria-label={swatch.name}
                        title={kind.swatchTitles ? swatch.name : undefined}
                        className="w-6 h-6 rounded-full border border-zinc-700 hover:scale-110 transition-transform"
                        style={{ background: swatch.value || "linear-gradient(135deg, #ec4899 0%, #8b5cf6 100%)" }}
                        onClick={() => setNodeData(id, { color: swatch.value })}
                      />
                    ))}
                  </DropdownMenuSubContent>
                </DropdownMenuSub>
                <DuplicateMenuItem id={id} kind={kind} />
                <DropdownMenuSeparator className="bg-zinc-800" />
                <DropdownMenuItem
                  className="gap-2 text-red-400 focus:text-red-400 focus:bg-red-950/30 cursor-pointer"
                  onSelect={() => setDeleteOpen(true)}
                >
                  <BinIcon className="w-4 h-4" />
                  {kind.deleteLabel}
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          </div>
        </div>
        {children}
      </Card>
      <Dialog open={deleteOpen} onOpenChange={setDeleteOpen}>
        <DialogContent className="bg-(--dropdown-bg) border-zinc-800 text-zinc-100 sm:max-w-[425px]" {...portalEventGuard}>
          <DialogHeader>
            <DialogTitle>{kind.dialogTitle}</DialogTitle>
            <DialogDescription className="text-zinc-400">{kind.dialogDescription}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="ghost" className="text-zinc-400 hover:text-white" onClick={() => setDeleteOpen(false)}>
              Cancel
            </Button>
            <Button variant="destructive" className="bg-red-900/50 hover:bg-red-900 text-red-200 border border-red-800" onClick={remove}>
              Delete
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}
