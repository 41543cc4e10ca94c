// Minimal chat node: its frame and its messages, until the conversation views replace it.
import type { NodeProps } from "@xyflow/react";
import { MIN_NODE_SIZES } from "@/workspace/stores/canvasFlowStore";
import type { ChatFlowNode } from "@/workspace/stores/types";
import { memoNode, NodeFrame, plainFrame } from "@/workspace/nodes/NodeFrame";

const CHAT_FRAME = plainFrame(MIN_NODE_SIZES.chat.width, MIN_NODE_SIZES.chat.height, "Untitled");

export const ChatNode = memoNode(function ChatNode({ id, data, selected }: NodeProps<ChatFlowNode>) {
  const messages = Array.isArray(data.messages) ? data.messages : [];
  return (
    <NodeFrame id={id} data={data} selected={!!selected} kind={CHAT_FRAME}>
      <div className="nowheel flex-1 overflow-y-auto p-4 text-sm text-(--ws-text) space-y-2">
        {messages.map((message, index) => (
          <p key={index} className={message.role === "user" ? "text-right" : undefined}>
            {typeof message.content === "string" ? message.content : "[attachment]"}
          </p>
        ))}
      </div>
    </NodeFrame>
  );
});
