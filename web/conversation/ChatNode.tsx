// The chat node: one conversation on the canvas, answered by the chosen model with the persona
// and the upstream context, streamed into the card as it is written.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { NodeProps } from "@xyflow/react";
import { SendHorizontal } from "lucide-react";
import { FALLBACK_MODEL_ID, resolveTarget, useCustomProviderStore, useModelStore } from "@/providers/modelStore";
import { Button } from "@/ui/button";
import { Textarea } from "@/ui/textarea";
import { cn } from "@/ui/utils";
import { useUpstreamContext } from "@/workspace/context/upstream";
import { useContentTokenCount, useTokenCount } from "@/workspace/context/tokens";
import { setNodeData } from "@/workspace/nodes/nodeActions";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";
import { TokenBadge, TokenRow } from "@/workspace/nodes/TokenBadge";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { ChatFlowNode, ChatNodeData, Message } from "@/workspace/stores/types";
import { MessageList, ModelMenu, PersonaMenu, useScrollToBottom, useThrottled } from "./ChatControls";
import { buildChatMessages, failureText, flushNodeStream, holdStreamEvents, requestTitle, streamChatAnswer, useChatStreams } from "./chatStreams";
import { NODE_MARKDOWN } from "./Markdown";
import { NO_PERSONA, personaMessages, personaPrompt, usePersonaStore } from "./personaStore";

export const UNRESOLVED_MODEL = "The selected provider or model is no longer configured.";

export function chatMessages(data: ChatNodeData): Message[] {
  return Array.isArray(data.messages) ? data.messages : [];
}

function chatNode(nodeId: string): ChatFlowNode | undefined {
  const node = useCanvasFlowStore.getState().nodes.find((candidate) => candidate.id === nodeId);
  return node?.type === "chat" ? node : undefined;
}

/** The target of a node's model now, or null (after marking the node) when it is gone. */
export function targetOrMarkError(nodeId: string, model: string | undefined) {
  const target = resolveTarget(model || FALLBACK_MODEL_ID, useModelStore.getState().models, useCustomProviderStore.getState().providers);
  if (!target) setNodeData(nodeId, { status: "error", errorMessage: UNRESOLVED_MODEL });
  return target;
}

/** Appends the question and an empty answer in one change (one save); returns where they were put. */
export function appendTurn(nodeId: string, question: string): number {
  const before = chatMessages(chatNode(nodeId)?.data ?? ({} as ChatNodeData)).length;
  useCanvasFlowStore.getState().updateNodeMessages(nodeId, { role: "user", content: question }, { role: "assistant", content: "" });
  return before;
}

/** The node's messages without the turn put at `at` (a failed send), whatever came after it. */
export function withoutTurn(messages: readonly Message[], at: number, question: string): Message[] {
  const turn = messages.slice(at, at + 2);
  const isTurn = turn.length === 2 && turn[0].role === "user" && turn[0].content === question && turn[1].role === "assistant";
  return isTurn ? [...messages.slice(0, at), ...messages.slice(at + 2)] : [...messages];
}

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

export const ChatNode = memoNode(function ChatNode({ id, type, data, selected }: NodeProps<ChatFlowNode>) {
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
    if (!input.trim() || useChatStreams.getState().streaming[id] !== undefined) return;
    const question = input;
    const node = chatNode(id);
    if (!node) return;
    const target = targetOrMarkError(id, node.data.model);
    if (!target) return;
    const history = chatMessages(node.data);
    const request = buildChatMessages(personaMessages(personaId, usePersonaStore.getState().personas), upstream, history, question);
    const at = appendTurn(id, question);
    setInput("");
    if (history.length === 0) requestTitle(id, question, target);
    try {
      await streamChatAnswer({ nodeId: id, messages: request, target, onComplete: () => mounted.current && setInput("") });
    } catch (error) {
      console.error("Chat generation failed:", error);
      const text = failureText(error);
      useCanvasFlowStore.getState().setNodes((nodes) =>
        nodes.map((candidate) =>
          candidate.id === id && candidate.type === "chat"
            ? { ...candidate, data: { ...candidate.data, messages: withoutTurn(chatMessages(candidate.data), at, question), status: "error", errorMessage: text } }
            : candidate,
        ),
      );
      if (mounted.current) setInput(question);
    }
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
      id={id}
      data={data}
      selected={!!selected}
      type={type}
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
        <div ref={scrollRef} data-testid="chat-messages" className="nodrag nowheel select-text cursor-text flex-1 min-h-0 overflow-y-auto px-4 py-2 text-sm text-(--ws-text)">
          <MessageList messages={messages} streaming={streaming} dots components={NODE_MARKDOWN} />
          {data.status === "error" && (
            <div data-testid="chat-error" className="mt-2 rounded-lg border border-red-900 bg-red-950/40 p-3 text-red-200 light:border-red-300 light:bg-red-50 light:text-red-800">
              <div className="font-semibold">Generation Failed</div>
              <div className="line-clamp-3 text-xs mt-1">{data.errorMessage || "Unknown error occurred"}</div>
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
          className={cn("bg-transparent border-0 resize-none text-sm text-(--ws-text) placeholder:text-(--chat-placeholder) focus-visible:ring-0", !showMessages && "flex-1")}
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
