// Minimal chat sidebar: the selected chat node's title and messages, until the conversation
// views replace it.
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";

export function ChatSidebar() {
  const node = useCanvasFlowStore((state) => state.nodes.find((candidate) => candidate.selected && candidate.type === "chat"));
  if (!node || node.type !== "chat") return null;
  const messages = Array.isArray(node.data.messages) ? node.data.messages : [];
  return (
    <aside data-slot="chat-sidebar" className="h-full w-full bg-(--chat-node-bg) border-r border-(--ws-border) text-(--text-main) p-4 overflow-y-auto">
      <h2 className="font-semibold mb-4 truncate">{node.data.title || "Untitled"}</h2>
      {messages.map((message, index) => (
        <p key={index} className="text-sm mb-2">
          {typeof message.content === "string" ? message.content : "[attachment]"}
        </p>
      ))}
    </aside>
  );
}
