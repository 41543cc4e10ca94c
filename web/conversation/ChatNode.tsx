// Minimal chat node: its frame and its messages, until the conversation views replace it.
import type { NodeProps } from "@xyflow/react";
import type { ChatFlowNode } from "@/workspace/stores/types";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";

export const ChatNode = memoNode(function ChatNode({ id, type, data, selected }: NodeProps<ChatFlowNode>) {
  const messages = Array.isArray(data.messages) ? data.messages : [];
  return (
    <NodeFrame id={id} data={data} selected={!!selected} type={type}>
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
