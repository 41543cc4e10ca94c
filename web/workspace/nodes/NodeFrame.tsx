// The chrome of a canvas node: resizer, handle knobs, card and header with title, badge and
// the node's menu (NodeMenu).
import { memo, useState, type ReactNode } from "react";
import { Handle, NodeResizer, Position } from "@xyflow/react";
import { Card } from "@/ui/card";
import { GripDotsIcon } from "@/ui/icons";
import { cn } from "@/ui/utils";
import { NodeMenu } from "./NodeMenu";
import { nodeKind, type NodeSize } from "./registry";
import { useZoomedOut } from "./zoomedOut";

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

/**
 * A node component that renders again only when its id, data or selection changes. The flow
 * also passes position and size, which change on every step of a drag, and measured sizes
 * while a canvas opens; a node draws itself from the first three alone.
 */
export function memoNode<P extends { id: string; data: unknown; selected?: boolean }>(component: (props: P) => ReactNode) {
  return memo(component, (prev, next) => prev.id === next.id && prev.data === next.data && prev.selected === next.selected);
}

function smallerSize(a: NodeSize, b: NodeSize): NodeSize {
  return { width: Math.min(a.width, b.width), height: Math.min(a.height, b.height) };
}

/** A knob and its handle; zoomed out, the knob's picture (not drawn there) is left out. */
function HandleKnob({ type, zoomedOut }: { type: "source" | "target"; zoomedOut: boolean }) {
  const right = type === "source";
  return (
    <div className={cn("absolute top-1/2 -translate-y-1/2 z-50 w-6 h-12 flex items-center justify-center", right ? "-right-3" : "-left-3")}>
      {!zoomedOut && <GripDotsIcon className="w-6 h-6 bg-(--color-gray-950) rounded-full" />}
      <Handle
        type={type}
        position={right ? Position.Right : Position.Left}
        className={cn("opacity-0 w-full! h-full! border-0! bg-transparent cursor-crosshair", right ? "mr-3" : "ml-3")}
      />
    </div>
  );
}

/** What the frame reads of the props the flow gives a node's component. */
export interface FramedNode {
  id: string;
  data: { title?: string | null; color?: string; _savedState?: unknown };
  selected?: boolean;
  /** The node's type: its registered kind gives the frame's texts and minimum size. */
  type: string;
}

export interface NodeFrameProps {
  node: FramedNode;
  badge?: ReactNode;
  /**
   * Whether the card clips its body to its rounded corners. A rounded clip is costly to paint on
   * every node of a large canvas, so a body that always fits its card (and rounds its own lower
   * corners) goes without; a minimized card always clips.
   */
  clipsBody?: boolean;
  children: ReactNode;
}

export function NodeFrame({ node, badge, clipsBody = true, children }: NodeFrameProps) {
  const { id, data, type } = node;
  const selected = !!node.selected;
  const kind = nodeKind(type);
  const { frame } = kind;
  // Minimize All shrinks a node below its resize minimum: its card must fit the smaller box.
  const minimized = !!data._savedState;
  const minSize = minimized ? smallerSize(kind.minSize, kind.minimizedSize) : kind.minSize;
  const [pointerOver, setPointerOver] = useState(false);
  const [resizing, setResizing] = useState(false);
  const coloured = typeof data.color === "string" && data.color !== "";
  const frameColor = coloured ? data.color! : "var(--color-grad-start)";
  const title = data.title ?? frame.fallbackTitle;
  const HeaderIcon = frame.headerIcon?.glyph;
  const zoomedOut = useZoomedOut();

  return (
    <div
      className={cn("relative group w-full h-full", !minimized && frame.outerMinClass)}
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
      {frame.inputHandle && <HandleKnob type="target" zoomedOut={zoomedOut} />}
      <HandleKnob type="source" zoomedOut={zoomedOut} />
      {/* Only Minimize All is eased: a transition of every property is looked at on each restyle
          of every card, and easing the selection's outline repainted the card on every step. */}
      <Card
        className={cn(
          "w-full h-full bg-(--color-white-black) text-(--text-main) shadow-2xl transition-[min-width,min-height] duration-200 rounded-xl flex flex-col gap-0 p-0",
          (clipsBody || minimized) && "overflow-hidden",
        )}
        style={{
          width: "100%",
          height: "100%",
          minWidth: minSize.width,
          minHeight: minSize.height,
          boxShadow: selected ? `0 0 0 2px ${frameColor}` : "none",
          border: `1px solid ${selected ? "transparent" : "var(--node-edge)"}`,
        }}
      >
        <div
          className={cn(
            "h-12 min-h-12 flex items-center justify-between px-4 rounded-t-xl transition-colors duration-200",
            frame.headerClass,
            coloured ? "text-white" : cn("bg-(--color-white-black) border-b", frame.borderClass),
          )}
          style={coloured ? { backgroundColor: data.color } : undefined}
        >
          <div className="flex items-center gap-2 max-w-[200px] min-w-0">
            {HeaderIcon && (
              <HeaderIcon className={cn("w-4 h-4 shrink-0", coloured ? "text-white" : frame.headerIcon!.className)} />
            )}
            <span className="font-semibold text-base tracking-tight truncate">{title}</span>
          </div>
          <div className={cn("flex items-center gap-2", frame.controlsClass)}>
            {badge}
            {/* Zoomed out, the menu's button (its picture not drawn there) keeps its place alone. */}
            {zoomedOut ? <span className="h-6 w-6 shrink-0" /> : <NodeMenu id={id} title={title} frame={frame} />}
          </div>
        </div>
        {children}
      </Card>
    </div>
  );
}
