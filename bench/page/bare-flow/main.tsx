// The limit of the drag benchmark: the flow library with trivial node bodies, the same nodes
// (sizes, positions, handles) and edges as the canvas, kept in React state.
import { useCallback, useState } from "react";
import { createRoot } from "react-dom/client";
import { applyNodeChanges, Handle, Position, ReactFlow, type Edge, type Node, type NodeChange, type NodeProps } from "@xyflow/react";
import "@xyflow/react/dist/style.css";

type BareNode = Node<{ title: string; target: boolean }>;

function BareNodeBody({ data }: NodeProps<BareNode>) {
  return (
    <div style={{ width: "100%", height: "100%", background: "#222", color: "#eee", borderRadius: 12 }}>
      {data.target && <Handle type="target" position={Position.Left} />}
      <div style={{ height: 48 }}>{data.title}</div>
      <Handle type="source" position={Position.Right} />
    </div>
  );
}

const NODE_TYPES = { bare: BareNodeBody };

declare global {
  interface Window {
    __bareFlow: { nodes: BareNode[]; edges: Edge[] };
  }
}

function BareFlow() {
  const [nodes, setNodes] = useState(window.__bareFlow.nodes);
  const onNodesChange = useCallback((changes: NodeChange<BareNode>[]) => setNodes((current) => applyNodeChanges(changes, current)), []);
  return <ReactFlow nodes={nodes} edges={window.__bareFlow.edges} nodeTypes={NODE_TYPES} onNodesChange={onNodesChange} fitView minZoom={0.1} maxZoom={2} />;
}

createRoot(document.getElementById("root")!).render(<BareFlow />);
