// The records of a canvas as they are held, stored and exported. The data of each node kind is
// the kind's own (see NodeKindData).
import type { CSSProperties } from "react";
import type { Edge, Node } from "@xyflow/react";
import type { NodeKindData } from "@/workspace/nodes/registry";

export interface SavedNodeState {
  style?: CSSProperties;
  width?: number;
  height?: number;
}

/** Members any node's data may carry. */
export type CommonNodeData = {
  id: string;
  title: string;
  color?: string;
  _savedState?: SavedNodeState | null;
  _savedStyle?: CSSProperties | null;
};

export type CanvasNodeType = keyof NodeKindData & string;
/** A node of any registered kind, its data the kind's. */
export type CanvasNode = { [T in CanvasNodeType]: Node<NodeKindData[T], T> }[CanvasNodeType];
export type CanvasEdge = Edge;

/** The stored form of one canvas, under "flow-data-" + its id. */
export interface CanvasFlowData {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

export interface CanvasMeta {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  nodesCount: number;
}
