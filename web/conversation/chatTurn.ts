// One chat turn, as the chat node and the chat sidebar both send it: resolve the node's model,
// build the request, append the question and an empty answer, ask for a title on the first turn,
// stream the answer in. The two views differ only in what a failed answer leaves behind, which
// the caller names with `onFailure`.
import { FALLBACK_MODEL_ID, LOCAL_PROVIDER_ID, resolveTarget, useCustomProviderStore, useModelStore } from "@/providers/modelStore";
import { setNodeData } from "@/workspace/nodes/nodeActions";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { Message } from "@/workspace/context/messages";
import type { ChatFlowNode, ChatNodeData } from "./nodeKinds";
import { failureText, UNKNOWN_FAILURE } from "@/providers/failure";
import { buildChatMessages, requestTitle, streamChatAnswer, useChatStreams } from "./chatStreams";
import { appendToLastAssistant, updateNodeMessages } from "./chatMutations";

export const UNRESOLVED_MODEL = "The selected provider or model is no longer configured.";
/** Appended to a local server's answer that the sidebar keeps after a failure. */
export const LOCAL_FAILURE_MARK = "\n[Error connecting to Ollama]";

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
  updateNodeMessages(nodeId, { role: "user", content: question }, { role: "assistant", content: "" });
  return before;
}

/** The node's messages without the turn put at `at` (a failed send), whatever came after it. */
export function withoutTurn(messages: readonly Message[], at: number, question: string): Message[] {
  const turn = messages.slice(at, at + 2);
  const isTurn = turn.length === 2 && turn[0].role === "user" && turn[0].content === question && turn[1].role === "assistant";
  return isTurn ? [...messages.slice(0, at), ...messages.slice(at + 2)] : [...messages];
}

/**
 * What a failed answer leaves, besides the failure shown on the node:
 * - "rollBack" (the chat node): the turn is taken out again, logged as "Chat generation failed:";
 * - "keep" (the sidebar): the question and the answer so far stay, a local server's answer ending
 *   with LOCAL_FAILURE_MARK, logged as "Sidebar chat failed:".
 */
export type TurnFailureRule = "rollBack" | "keep";

export interface ChatTurn {
  nodeId: string;
  question: string;
  /** The persona's messages, first in the request. */
  persona: readonly Message[];
  /** The upstream context, between the persona and the history. */
  upstream: readonly Message[];
  onFailure: TurnFailureRule;
  /** Called once the turn is appended. */
  onSent: () => void;
  /** Called when the answer has ended normally. */
  onComplete: () => void;
}

/** How a send ended: not sent (a blank question, an answer still streaming, no model), answered, or failed. */
export type TurnOutcome = "skipped" | "answered" | "failed";

function leaveFailure(rule: TurnFailureRule, nodeId: string, at: number, question: string, providerId: string, error: unknown): void {
  if (rule === "rollBack") {
    console.error("Chat generation failed:", error);
    const text = failureText(error, UNKNOWN_FAILURE);
    useCanvasFlowStore.getState().setNodes((nodes) =>
      nodes.map((candidate) =>
        candidate.id === nodeId && candidate.type === "chat"
          ? { ...candidate, data: { ...candidate.data, messages: withoutTurn(chatMessages(candidate.data), at, question), status: "error", errorMessage: text } }
          : candidate,
      ),
    );
    return;
  }
  console.error("Sidebar chat failed:", error);
  if (providerId === LOCAL_PROVIDER_ID) appendToLastAssistant(nodeId, LOCAL_FAILURE_MARK);
  setNodeData(nodeId, { status: "error", errorMessage: failureText(error, UNKNOWN_FAILURE) });
}

/** Sends one turn of the chat node `nodeId` and waits for its answer. */
export async function sendChatTurn({ nodeId, question, persona, upstream, onFailure, onSent, onComplete }: ChatTurn): Promise<TurnOutcome> {
  if (!question.trim() || useChatStreams.getState().streaming[nodeId] !== undefined) return "skipped";
  const node = chatNode(nodeId);
  if (!node) return "skipped";
  const target = targetOrMarkError(nodeId, node.data.model);
  if (!target) return "skipped";
  const history = chatMessages(node.data);
  const request = buildChatMessages(persona, upstream, history, question);
  const at = appendTurn(nodeId, question);
  onSent();
  if (history.length === 0) requestTitle(nodeId, question, target);
  try {
    await streamChatAnswer({ nodeId, messages: request, target, onComplete });
    return "answered";
  } catch (error) {
    leaveFailure(onFailure, nodeId, at, question, target.providerId, error);
    return "failed";
  }
}
