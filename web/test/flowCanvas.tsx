// A canvas of the store's nodes drawn with the registered kinds, and the records the node
// tests put on it.
import { render } from "@testing-library/react";
import { ReactFlow, ReactFlowProvider } from "@xyflow/react";
import { nodeComponentTypes } from "@/workspace/nodes/registry";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasEdge, CanvasNode } from "@/workspace/stores/types";
import "./registrations";

export function Canvas() {
  const nodes = useCanvasFlowStore((state) => state.nodes);
  const edges = useCanvasFlowStore((state) => state.edges);
  return (
    <ReactFlowProvider>
      <div style={{ width: 1000, height: 800 }}>
        <ReactFlow nodes={nodes} edges={edges} nodeTypes={nodeComponentTypes()} />
      </div>
    </ReactFlowProvider>
  );
}

export const textNode = (id: string, text: string): CanvasNode =>
  ({ id, type: "text", position: { x: 500, y: 0 }, data: { id, title: "T", text } }) as CanvasNode;

export const edge = (source: string, target: string): CanvasEdge => ({ id: `${source}-${target}`, source, target });

export function nodeData<T>(id = "n"): T {
  return useCanvasFlowStore.getState().nodes.find((node) => node.id === id)!.data as T;
}

export function open(nodes: CanvasNode[], edges: CanvasEdge[] = []) {
  useCanvasFlowStore.setState({ nodes, edges, currentCanvasId: "c1" });
  return render(<Canvas />);
}
