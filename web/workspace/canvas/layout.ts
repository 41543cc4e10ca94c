// Canvas-wide operations on the node list, kept pure so that the view only applies them.
import type { CSSProperties } from "react";
import { nodeKind } from "@/workspace/nodes/registry";
import type { CanvasEdge, CanvasNode, SavedNodeState } from "@/workspace/stores/types";

export const TIDY_COLUMNS = 3;
export const TIDY_STEP = { x: 450, y: 500 };

/** Every node on a grid of three columns, in list order. */
export function tidyPositions(nodes: CanvasNode[]): CanvasNode[] {
  return nodes.map((node, index) => ({
    ...node,
    position: { x: (index % TIDY_COLUMNS) * TIDY_STEP.x, y: Math.floor(index / TIDY_COLUMNS) * TIDY_STEP.y },
  }));
}

function savedState(node: CanvasNode): SavedNodeState {
  const state: SavedNodeState = { style: { ...(node.style ?? {}) } };
  if (node.width !== undefined) state.width = node.width;
  if (node.height !== undefined) state.height = node.height;
  return state;
}

/**
 * Every node at its kind's minimized size, its own size saved in `_savedState`. A node that
 * already holds a saved state keeps it: a second Minimize All must not replace the sizes
 * from before the first by the minimized ones.
 */
export function minimizeAll(nodes: CanvasNode[]): CanvasNode[] {
  return nodes.map((node) => {
    const size = nodeKind(node.type).minimizedSize;
    const kept = node.data._savedState;
    return {
      ...node,
      data: { ...node.data, _savedState: kept ?? savedState(node) },
      style: { ...node.style, width: size.width, height: size.height },
      width: size.width,
      height: size.height,
      resizing: false,
    } as CanvasNode;
  });
}

/** Restores what Minimize All saved (or a stored `_savedStyle`) and clears both records. */
export function maximizeAll(nodes: CanvasNode[]): CanvasNode[] {
  return nodes.map((node) => {
    const { _savedState: saved, _savedStyle: savedStyle } = node.data;
    if (!saved && !savedStyle) return node;
    const restored: CanvasNode = {
      ...node,
      style: (saved ? saved.style : savedStyle) as CSSProperties | undefined,
      resizing: false,
      data: { ...node.data, _savedState: null, _savedStyle: null },
    } as CanvasNode;
    delete restored.width;
    delete restored.height;
    if (saved?.width !== undefined) restored.width = saved.width;
    if (saved?.height !== undefined) restored.height = saved.height;
    return restored;
  });
}

/** "node-" and the time in milliseconds, or the next number no node on the canvas has. */
export function nextCopyId(nodes: readonly { id: string }[], now = Date.now()): string {
  const taken = new Set(nodes.map((node) => node.id));
  let stamp = now;
  while (taken.has(`node-${stamp}`)) stamp++;
  return `node-${stamp}`;
}

/** A copy 50 px right and below, unselected, titled "… (Copy)"; `titleBase` stands in for an empty title. */
export function copyOfNode<N extends CanvasNode>(node: N, nodes: readonly { id: string }[], titleBase: string, now = Date.now()): N {
  const title = typeof node.data.title === "string" && node.data.title ? node.data.title : titleBase;
  return {
    ...node,
    id: nextCopyId(nodes, now),
    position: { x: node.position.x + 50, y: node.position.y + 50 },
    selected: false,
    data: { ...node.data, title: `${title} (Copy)` },
  };
}

export function withoutNode(nodes: CanvasNode[], nodeId: string): CanvasNode[] {
  return nodes.filter((node) => node.id !== nodeId);
}

export function withoutNodeEdges(edges: CanvasEdge[], nodeId: string): CanvasEdge[] {
  return edges.filter((edge) => edge.source !== nodeId && edge.target !== nodeId);
}

export interface ConnectionStart {
  nodeId: string;
  handleType: "source" | "target";
}

/** The edge ends for a connection dropped on the pane: the drag's direction is kept. */
export function dropEdgeEnds(start: ConnectionStart, newNodeId: string): { source: string; target: string } {
  return start.handleType === "source"
    ? { source: start.nodeId, target: newNodeId }
    : { source: newNodeId, target: start.nodeId };
}

/** The zoom as the toolbar shows it: 1.2 → "120%". */
export function zoomReadout(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

/** The node list with `data` of one node merged with `patch`. */
export function patchNodeData(nodes: CanvasNode[], nodeId: string, patch: Record<string, unknown>): CanvasNode[] {
  return nodes.map((node) => (node.id === nodeId ? ({ ...node, data: { ...node.data, ...patch } } as CanvasNode) : node));
}
