// The limit of the canvas benchmarks: the flow library with trivial node bodies, the same nodes
// (sizes, positions, handles) and edges as the canvas, kept in React state. A text node has a
// plain text box, kept in the node's data as the canvas keeps it.
import { useCallback, useState } from "react";
import { createRoot } from "react-dom/client";
import { applyNodeChanges, Handle, Position, ReactFlow, useReactFlow, type Edge, type Node, type NodeChange, type NodeProps } from "@xyflow/react";
import "@xyflow/react/dist/style.css";

type BareNode = Node<{ title: string; target: boolean; text?: string }>;

function BareNodeBody({ id, data }: NodeProps<BareNode>) {
  const { updateNodeData } = useReactFlow();
  return (
    <div style={{ width: "100%", height: "100%", background: "#222", color: "#eee", borderRadius: 12 }}>
      {data.target && <Handle type="target" position={Position.Left} />}
      <div style={{ height: 48 }}>{data.title}</div>
      {data.text !== undefined && (
        <textarea className="nodrag" value={data.text} onChange={(event) => updateNodeData(id, { text: event.target.value })} style={{ width: "90%", height: 150 }} />
      )}
      <Handle type="source" position={Position.Right} />
    </div>
  );
}

const NODE_TYPES = { bare: BareNodeBody };

declare global {
  interface Window {
    __bareFlow?: { nodes: BareNode[]; edges: Edge[] };
  }
}

// Chromium's benchmark sets the flow before the page starts; the app's puts it in local storage.
const flow = window.__bareFlow ?? JSON.parse(localStorage.getItem("bare-flow") ?? '{"nodes":[],"edges":[]}');

function BareFlow() {
  const [nodes, setNodes] = useState<BareNode[]>(flow.nodes);
  const onNodesChange = useCallback((changes: NodeChange<BareNode>[]) => setNodes((current) => applyNodeChanges(changes, current)), []);
  return <ReactFlow nodes={nodes} edges={flow.edges} nodeTypes={NODE_TYPES} onNodesChange={onNodesChange} fitView minZoom={0.1} maxZoom={2} />;
}

createRoot(document.getElementById("root")!).render(<BareFlow />);
