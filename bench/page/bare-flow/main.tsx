// The limit of the canvas benchmarks: the flow library with trivial node bodies, the same nodes
// (sizes, positions, handles) and edges as the canvas, kept in React state. A text node has a
// plain text box, kept in the node's data as the canvas keeps it; a chat node its messages,
// answers rendered with react-markdown, below them a text box, and nothing else.
import { memo, useCallback, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import ReactMarkdown from "react-markdown";
import { streamPaced } from "../paced";
import { applyNodeChanges, Handle, Position, ReactFlow, useReactFlow, type Edge, type Node, type NodeChange, type NodeProps } from "@xyflow/react";
import "@xyflow/react/dist/style.css";

interface BareMessage {
  role: string;
  content: string;
}

type BareNode = Node<{ title: string; target: boolean; text?: string; messages?: BareMessage[] }>;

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

const MessageBody = memo(function MessageBody({ role, content }: BareMessage) {
  return <div style={{ padding: "8px 0" }}>{role === "user" ? <div style={{ whiteSpace: "pre-wrap" }}>{content}</div> : <ReactMarkdown>{content}</ReactMarkdown>}</div>;
});

function BareChatBody({ data }: NodeProps<BareNode>) {
  const [input, setInput] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const messages = data.messages ?? [];
  useLayoutEffect(() => {
    if (list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [messages]);
  return (
    <div style={{ width: "100%", height: "100%", display: "flex", flexDirection: "column", background: "#222", color: "#eee", borderRadius: 12, fontSize: 14 }}>
      <Handle type="target" position={Position.Left} />
      <div style={{ height: 48 }}>{data.title}</div>
      <div ref={list} className="nodrag nowheel" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "0 16px" }}>
        {messages.map((message, i) => (
          <MessageBody key={i} role={message.role} content={message.content} />
        ))}
      </div>
      <textarea className="nodrag" value={input} onChange={(event) => setInput(event.target.value)} style={{ margin: 12, height: 60 }} />
      <Handle type="source" position={Position.Right} />
    </div>
  );
}

const NODE_TYPES = { bare: BareNodeBody, chat: BareChatBody };

declare global {
  interface Window {
    __bareFlow?: { nodes: BareNode[]; edges: Edge[] };
    /**
     * Asks `question` in chat node `id` and streams `pieces` into its answer, piece i due
     * `i * pieceMs` after the start, shown once a frame; resolves when all are shown.
     */
    __bareStream?: (id: string, question: string, pieces: string[], pieceMs: number) => Promise<void>;
  }
}

// Chromium's benchmark sets the flow before the page starts; the app's puts it in local storage.
const flow = window.__bareFlow ?? JSON.parse(localStorage.getItem("bare-flow") ?? '{"nodes":[],"edges":[]}');

function BareFlow() {
  const [nodes, setNodes] = useState<BareNode[]>(flow.nodes);
  const onNodesChange = useCallback((changes: NodeChange<BareNode>[]) => setNodes((current) => applyNodeChanges(changes, current)), []);
  window.__bareStream = (id, question, pieces, pieceMs) => {
    const withMessages = (change: (messages: BareMessage[]) => BareMessage[]) =>
      setNodes((current) => current.map((node) => (node.id === id ? { ...node, data: { ...node.data, messages: change(node.data.messages ?? []) } } : node)));
    flushSync(() => withMessages((messages) => [...messages, { role: "user", content: question }, { role: "assistant", content: "" }]));
    return streamPaced(pieces, pieceMs, (content) => withMessages((messages) => [...messages.slice(0, -1), { role: "assistant", content }]));
  };
  return <ReactFlow nodes={nodes} edges={flow.edges} nodeTypes={NODE_TYPES} onNodesChange={onNodesChange} fitView minZoom={0.1} maxZoom={2} />;
}

createRoot(document.getElementById("root")!).render(<BareFlow />);
