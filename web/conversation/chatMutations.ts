// A chat node's changes to its conversation, made through the canvas store like every change.
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import type { ChatFlowNode } from "./nodeKinds";

function mapChatNode(nodes: CanvasNode[], nodeId: string, change: (node: ChatFlowNode) => ChatFlowNode): CanvasNode[] {
  return nodes.map((node) => (node.id === nodeId && node.type === "chat" ? change(node) : node));
}

/** Appends `messages` to a chat node's conversation, in one change. */
export function updateNodeMessages(nodeId: string, ...messages: Message[]): void {
  useCanvasFlowStore.getState().setNodes((nodes) =>
    mapChatNode(nodes, nodeId, (node) => ({
      ...node,
      data: { ...node.data, messages: [...(node.data.messages ?? []), ...messages] },
    })),
  );
}

/** Adds a piece to the answer a chat node is receiving; saved with the following pieces. */
export function appendToLastAssistant(nodeId: string, chunk: string): void {
  useCanvasFlowStore.getState().setNodes(
    (nodes) =>
      mapChatNode(nodes, nodeId, (node) => {
        const messages = [...(node.data.messages ?? [])];
        const last = messages[messages.length - 1];
        if (last?.role === "assistant" && typeof last.content === "string") {
          messages[messages.length - 1] = { ...last, content: last.content + chunk };
        }
        return { ...node, data: { ...node.data, messages } };
      }),
    { coalesce: true },
  );
}
