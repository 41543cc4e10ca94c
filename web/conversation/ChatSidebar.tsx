// The chat sidebar: the selected chat's conversation in a full-height panel, continued there
// with the panel's own persona (the chat's `personaId`) and without upstream context. An answer
// goes to the chat it was asked in, whatever is selected while it streams.
import { useEffect, useState, type KeyboardEvent } from "react";
import { SendHorizontal, Trash2 } from "lucide-react";
import { FALLBACK_MODEL_ID } from "@/providers/modelStore";
import { Button } from "@/ui/button";
import { Textarea } from "@/ui/textarea";
import { removeNode, setNodeData } from "@/workspace/nodes/nodeActions";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { ChatFlowNode } from "@/workspace/stores/types";
import { MessageList, ModelMenu, PersonaMenu, useScrollToBottom } from "./ChatControls";
import { holdStreamEvents, useChatStreams } from "./chatStreams";
import { chatMessages, sendChatTurn } from "./chatTurn";
import { SIDEBAR_MARKDOWN } from "./Markdown";
import { NO_PERSONA, personaMessages, usePersonaStore } from "./personaStore";

function shownChat(nodes: readonly { selected?: boolean; type?: string }[]): ChatFlowNode | undefined {
  return nodes.find((node) => node.selected && node.type === "chat") as ChatFlowNode | undefined;
}

export function ChatSidebar() {
  const chat = useCanvasFlowStore((state) => shownChat(state.nodes));
  const [input, setInput] = useState("");
  const streaming = useChatStreams((state) => chat !== undefined && chat.id in state.streaming);
  const messages = chat ? chatMessages(chat.data) : [];
  const scrollRef = useScrollToBottom<HTMLDivElement>(messages);

  useEffect(() => holdStreamEvents(), []);

  if (!chat) return null;
  const chatId = chat.id;
  const personaId = chat.data.personaId || NO_PERSONA;

  const send = () =>
    sendChatTurn({
      nodeId: chatId,
      question: input,
      persona: personaMessages(personaId, usePersonaStore.getState().personas),
      upstream: [],
      onFailure: "keep",
      onSent: () => setInput(""),
      onComplete: () => setInput(""),
    });

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <aside data-slot="chat-sidebar" className="h-full w-full flex flex-col bg-(--chat-node-bg) border-r border-(--ws-border) text-(--text-main)">
      <div className="h-14 min-h-14 flex items-center justify-between px-4 border-b border-(--ws-border)">
        <h2 className="font-semibold truncate max-w-[200px]">{chat.data.title || "Untitled Chat"}</h2>
        <Button variant="ghost" size="icon-sm" aria-label="Remove chat" onClick={() => removeNode(chatId)}>
          <Trash2 className="w-4 h-4" />
        </Button>
      </div>
      <div ref={scrollRef} data-testid="sidebar-messages" className="flex-1 min-h-0 overflow-y-auto px-4 py-2 text-sm [scrollbar-width:none]">
        <MessageList messages={messages} streaming={streaming} dots={false} components={SIDEBAR_MARKDOWN} />
      </div>
      <div className="p-3 flex flex-col gap-2 border-t border-(--ws-border)">
        <Textarea
          value={input}
          placeholder="Ask a question..."
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          className="min-h-[100px] bg-(--chat-input-bg) border-(--ws-border) resize-none text-sm"
        />
        <div className="flex items-center gap-2">
          <ModelMenu value={chat.data.model || FALLBACK_MODEL_ID} placeholder="Model" onChange={(model) => setNodeData(chatId, { model })} />
          <PersonaMenu value={personaId} defaultLabel="Default" showName={false} onChange={(id) => setNodeData(chatId, { personaId: id })} />
          <Button size="icon-sm" className="ml-auto" aria-label="Send" disabled={streaming || !input.trim()} onClick={() => void send()}>
            <SendHorizontal className="w-4 h-4" />
          </Button>
        </div>
      </div>
    </aside>
  );
}
