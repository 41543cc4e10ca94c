// The chat sidebar: the selected chat's conversation in a full-height panel, continued there
// with the panel's own persona (the chat's `personaId`) and without upstream context. An answer
// goes to the chat it was asked in, whatever is selected while it streams.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { SendHorizontal, Trash2 } from "lucide-react";
import { FALLBACK_MODEL_ID } from "@/providers/modelStore";
import { Button } from "@/ui/button";
import { Textarea } from "@/ui/textarea";
import { removeNode, setNodeData } from "@/workspace/nodes/nodeActions";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { Message } from "@/workspace/context/messages";
import type { ChatFlowNode } from "./nodeKinds";
import { MessageList, ModelMenu, PersonaMenu, useScrollToBottom } from "./ChatControls";
import { holdStreamEvents, useChatStreams } from "./chatStreams";
import { chatMessages, sendChatTurn } from "./chatTurn";
import { SIDEBAR_MARKDOWN } from "./Markdown";
import { NO_PERSONA, personaMessages, usePersonaStore } from "./personaStore";

function shownChat(nodes: readonly { selected?: boolean; type?: string }[]): ChatFlowNode | undefined {
  return nodes.find((node) => node.selected && node.type === "chat") as ChatFlowNode | undefined;
}

/** How many of the last messages the panel shows at first; then twice as many each frame. */
export const SIDEBAR_FIRST_SHOWN = 20;

/**
 * The panel's messages, scrolled to the bottom. A long conversation is already drawn in its
 * node: the panel shows its last messages at once and puts the earlier ones in above them over
 * the next frames, where they are out of sight, so opening it does not wait for all of them.
 */
function SidebarMessages({ messages, streaming }: { messages: readonly Message[]; streaming: boolean }) {
  const [from, setFrom] = useState(() => Math.max(0, messages.length - SIDEBAR_FIRST_SHOWN));
  const scrollRef = useScrollToBottom<HTMLDivElement>(messages);
  // The distance from the bottom before messages went in above, kept once they are in.
  const fromBottom = useRef<number | null>(null);
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (element && fromBottom.current !== null) element.scrollTop = element.scrollHeight - fromBottom.current;
    fromBottom.current = null;
  }, [from, scrollRef]);
  useEffect(() => {
    if (from === 0) return;
    const frame = requestAnimationFrame(() => {
      const element = scrollRef.current;
      if (element) fromBottom.current = element.scrollHeight - element.scrollTop;
      // Twice as many each time: the growing list is laid out a few times only.
      setFrom((current) => Math.max(0, current - (messages.length - current)));
    });
    return () => cancelAnimationFrame(frame);
  }, [from, messages.length, scrollRef]);
  // A scroller only under the pointer or the focus, as in the node: WebKit draws a scroller from a
  // layer of its own as tall as the conversation, and with a streamed answer growing it, that
  // layer now and then held the page up for half a second.
  return (
    <div
      ref={scrollRef}
      data-testid="sidebar-messages"
      className="flex-1 min-h-0 overflow-y-hidden hover:overflow-y-auto focus-within:overflow-y-auto px-4 py-2 text-sm [scrollbar-width:none]"
    >
      <MessageList messages={messages} streaming={streaming} dots={false} components={SIDEBAR_MARKDOWN} from={from} />
    </div>
  );
}

export function ChatSidebar() {
  const chat = useCanvasFlowStore((state) => shownChat(state.nodes));
  const [input, setInput] = useState("");
  const streaming = useChatStreams((state) => chat !== undefined && chat.id in state.streaming);
  const messages = chat ? chatMessages(chat.data) : [];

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
      <SidebarMessages key={chatId} messages={messages} streaming={streaming} />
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
