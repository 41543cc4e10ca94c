// What a node does to the canvas: change its data, copy itself, remove itself. Nodes call the
// store when an event comes, rather than subscribing to it, so a drag does not wake every node.
import { useReactFlow } from "@xyflow/react";
import { copyOfNode, patchNodeData, withoutNode, withoutNodeEdges } from "@/workspace/canvas/layout";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";

/** Merges `patch` into one node's data. */
export function setNodeData(nodeId: string, patch: Record<string, unknown>): void {
  useCanvasFlowStore.getState().setNodes((nodes) => patchNodeData(nodes, nodeId, patch));
}

/** Removes a node and every edge to or from it. */
export function removeNode(nodeId: string): void {
  const { setNodes, setEdges } = useCanvasFlowStore.getState();
  setNodes((nodes) => withoutNode(nodes, nodeId));
  setEdges((edges) => withoutNodeEdges(edges, nodeId));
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
