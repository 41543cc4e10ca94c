// The chat node: one conversation on the canvas, answered by the chosen model with the persona
// and the upstream context, streamed into the card as it is written.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { NodeProps } from "@xyflow/react";
import { SendHorizontal } from "lucide-react";
import { UNKNOWN_FAILURE } from "@/providers/failure";
import { FALLBACK_MODEL_ID } from "@/providers/modelStore";
import { Button } from "@/ui/button";
import { Textarea } from "@/ui/textarea";
import { cn } from "@/ui/utils";
import { useUpstreamContext } from "@/workspace/context/upstream";
import { useContentTokenCount, useTokenCount } from "@/workspace/context/tokens";
import { setNodeData } from "@/workspace/nodes/nodeActions";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";
import { TokenBadge, TokenRow } from "@/workspace/nodes/TokenBadge";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { ChatFlowNode } from "./nodeKinds";
import { MessageList, ModelMenu, PersonaMenu, useScrollToBottom, useThrottled } from "./ChatControls";
import { flushNodeStream, holdStreamEvents, useChatStreams } from "./chatStreams";
import { chatMessages, sendChatTurn } from "./chatTurn";
import { NODE_MARKDOWN } from "./Markdown";
import { NO_PERSONA, personaMessages, personaPrompt, usePersonaStore } from "./personaStore";

function TokenRows({ rows, total, coloured }: { rows: Array<[string, number]>; total: number; coloured: boolean }) {
  return (
    <TokenBadge count={total} coloured={coloured} className="w-44">
      {rows.map(([label, value]) => (
        <TokenRow key={label} label={label} value={value} />
      ))}
      <div className="border-t border-zinc-800 mt-2 pt-2">
        <TokenRow label="Total" value={total} />
      </div>
    </TokenBadge>
  );
}

export const ChatNode = memoNode(function ChatNode(props: NodeProps<ChatFlowNode>) {
  const { id, data } = props;
  const messages = chatMessages(data);
  const [input, setInput] = useState("");
  const [personaId, setPersonaId] = useState(NO_PERSONA);
  const streaming = useChatStreams((state) => id in state.streaming);
  const personas = usePersonaStore((state) => state.personas);
  const upstream = useUpstreamContext(id);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const release = holdStreamEvents();
    return () => {
      mounted.current = false;
      flushNodeStream(id);
      release();
    };
  }, [id]);

  const upstreamContents = useMemo(() => upstream.map((message) => message.content), [upstream]);
  const ownContents = useThrottled(
    useMemo(() => messages.map((message) => message.content), [messages]),
    streaming,
  );
  const incoming = useContentTokenCount(upstreamContents);
  const persona = useTokenCount(personaPrompt(personaId, personas));
  const own = useContentTokenCount(ownContents);
  const typed = useTokenCount(input);
  const total = incoming + persona + own + typed;

  const scrollRef = useScrollToBottom<HTMLDivElement>(messages);

  const send = async () => {
    const question = input;
    const outcome = await sendChatTurn({
      nodeId: id,
      question,
      persona: personaMessages(personaId, usePersonaStore.getState().personas),
      upstream,
      onFailure: "rollBack",
      onSent: () => setInput(""),
      onComplete: () => mounted.current && setInput(""),
    });
    if (outcome === "failed" && mounted.current) setInput(question);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      void send();
    }
  };

  const retry = () =>
    useCanvasFlowStore.getState().setNodes((nodes) =>
      nodes.map((node) => {
        if (node.id !== id || node.type !== "chat") return node;
        const { errorMessage: _dropped, ...rest } = node.data;
        return { ...node, data: { ...rest, status: "idle" } };
      }),
    );

  const showMessages = messages.length > 0 || data.status === "error";

  return (
    <NodeFrame
      node={props}
      badge={
        <TokenRows
          rows={[
            ["Incoming", incoming],
            ["Persona", persona],
            ["Own", own],
            ["Input", typed],
          ]}
          total={total}
          coloured={!!data.color}
        />
      }
    >
      {showMessages && (
        <div ref={scrollRef} data-testid="chat-messages" className="nodrag nowheel select-text cursor-text flex-1 min-h-0 overflow-y-hidden hover:overflow-y-auto px-4 py-2 text-sm text-(--ws-text)">
          <MessageList messages={messages} streaming={streaming} dots components={NODE_MARKDOWN} />
          {data.status === "error" && (
            <div data-testid="chat-error" className="mt-2 rounded-lg border border-red-900 bg-red-950/40 p-3 text-red-200 light:border-red-300 light:bg-red-50 light:text-red-800">
              <div className="font-semibold">Generation Failed</div>
              <div className="line-clamp-3 text-xs mt-1">{data.errorMessage || UNKNOWN_FAILURE}</div>
              <Button size="sm" variant="outline" className="mt-2 h-7" onClick={retry}>
                Retry
              </Button>
            </div>
          )}
        </div>
      )}
      <div className={cn("nodrag nowheel p-3 flex flex-col gap-2 bg-(--chat-input-bg)", !showMessages && "flex-1")}>
        <Textarea
          value={input}
          placeholder={messages.length > 0 ? "Ask a question..." : "Ask a question"}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          className={cn("bg-transparent border-0 resize-none text-sm text-(--ws-text) placeholder:text-(--chat-placeholder) focus-visible:ring-0 transition-none", !showMessages && "flex-1")}
        />
        <div className="flex items-center gap-2">
          <ModelMenu value={data.model || FALLBACK_MODEL_ID} placeholder="Select Model" onChange={(model) => setNodeData(id, { model })} />
          <PersonaMenu value={personaId} defaultLabel="Default (No Persona)" showName onChange={setPersonaId} />
          <Button
            size="icon-sm"
            className="ml-auto"
            aria-label="Send"
            disabled={streaming || !input.trim()}
            onClick={() => void send()}
          >
            <SendHorizontal className="w-4 h-4" />
          </Button>
        </div>
      </div>
    </NodeFrame>
  );
});
