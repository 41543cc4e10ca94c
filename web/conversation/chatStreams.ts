// Streamed chat answers. Every send gets its own stream id; the page listens to the stream events
// once (while any chat view is mounted or any answer runs) and hands each piece to the stream
// that carries its id, so answers streaming at the same time never mix. Pieces are gathered and
// written to the canvas once per animation frame, and the canvas is saved once at the end.
import { create } from "zustand";
import { listen, safeInvoke, type UnlistenFn } from "@/bridge/native";
import { LOCAL_PROVIDER_ID, type ChatTarget } from "@/providers/modelStore";
import { LINE_TOO_LONG, NdjsonLines } from "@/providers/localServer";
import { localServerUrl } from "@/providers/origins";
import { holdCoalescedSaves, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { Message } from "@/workspace/context/messages";
import { appendToLastAssistant } from "./chatMutations";

export const STREAM_TOKEN = "stream-token";
export const STREAM_COMPLETE = "stream-complete";

/** Where the answer of one send is written. */
interface Run {
  id: string;
  nodeId: string;
  canvasId: string | null;
  pending: string;
  cancelFlush: (() => void) | null;
  releaseSaves: () => void;
  releaseEvents: () => void;
  done: boolean;
  onComplete?: () => void;
}

const runs = new Map<string, Run>();

/** The chat nodes with an answer streaming, by node id: the stream id of that answer. */
export const useChatStreams = create<{ streaming: Record<string, string> }>(() => ({ streaming: {} }));

export function isNodeStreaming(nodeId: string): boolean {
  return nodeId in useChatStreams.getState().streaming;
}

/** When to write gathered pieces: the next frame, or every 100 ms while the window is hidden. */
export type FlushScheduler = (flush: () => void) => () => void;

const HIDDEN_FLUSH_MS = 100;

export const frameScheduler: FlushScheduler = (flush) => {
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const run = () => {
    cancel();
    flush();
  };
  // A visible page that is slow to draw still waits for its frame: writing sooner would render
  // the answer more often than it is drawn.
  const whileHidden = () => {
    if (typeof document !== "undefined" && document.visibilityState === "visible" && frame !== null) {
      timer = setTimeout(whileHidden, HIDDEN_FLUSH_MS);
    } else {
      run();
    }
  };
  timer = setTimeout(whileHidden, HIDDEN_FLUSH_MS);
  if (typeof requestAnimationFrame === "function") frame = requestAnimationFrame(run);
  function cancel() {
    if (timer !== null) clearTimeout(timer);
    if (frame !== null) cancelAnimationFrame(frame);
    timer = null;
    frame = null;
  }
  return cancel;
};

let scheduler: FlushScheduler = frameScheduler;

/** Replaces the flush timing (tests); null restores frames. */
export function setFlushSchedulerForTests(replacement: FlushScheduler | null): void {
  scheduler = replacement ?? frameScheduler;
}

function flushRun(run: Run): void {
  run.cancelFlush?.();
  run.cancelFlush = null;
  if (!run.pending) return;
  const text = run.pending;
  run.pending = "";
  // An answer that outlives its canvas (another one was opened) is not written into the new one.
  if (useCanvasFlowStore.getState().currentCanvasId === run.canvasId) appendToLastAssistant(run.nodeId, text);
}

function addPiece(run: Run, piece: string): void {
  if (run.done || piece === "") return;
  run.pending += piece;
  run.cancelFlush ??= scheduler(() => {
    run.cancelFlush = null;
    flushRun(run);
  });
}

function endRun(run: Run): void {
  if (run.done) return;
  flushRun(run);
  run.done = true;
  runs.delete(run.id);
  useChatStreams.setState((state) => {
    const streaming = { ...state.streaming };
    if (streaming[run.nodeId] === run.id) delete streaming[run.nodeId];
    return { streaming };
  });
  run.releaseSaves();
  run.releaseEvents();
}

/** Writes what has gathered for a node now (a view that unmounts). */
export function flushNodeStream(nodeId: string): void {
  for (const run of runs.values()) if (run.nodeId === nodeId) flushRun(run);
}

// The one subscription to the stream events, shared by every view and held while anyone needs it.
interface Subscription {
  ready: Promise<void>;
  unlisten: UnlistenFn[];
  ended: boolean;
}

let holders = 0;
let subscription: Subscription | null = null;

function subscribe(): Subscription {
  const sub: Subscription = { ready: Promise.resolve(), unlisten: [], ended: false };
  // A subscription that completes after it was given up is ended at once.
  const keep = (unlisten: UnlistenFn) => {
    if (sub.ended) unlisten();
    else sub.unlisten.push(unlisten);
  };
  sub.ready = Promise.all([
    listen<unknown>(STREAM_TOKEN, (event) => {
      const run = !sub.ended && event.streamId !== undefined ? runs.get(event.streamId) : undefined;
      if (run && typeof event.payload === "string") addPiece(run, event.payload);
    }).then(keep),
    listen<unknown>(STREAM_COMPLETE, (event) => {
      const run = !sub.ended && event.streamId !== undefined ? runs.get(event.streamId) : undefined;
      if (!run) return;
      endRun(run);
      run.onComplete?.();
    }).then(keep),
  ]).then(
    () => {},
    (error: unknown) => console.warn("Setting up the stream event listeners failed:", error),
  );
  return sub;
}

/** Keeps the stream events subscribed until the returned function is called. */
export function holdStreamEvents(): () => void {
  holders++;
  subscription ??= subscribe();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders--;
    if (holders > 0 || !subscription) return;
    const ending = subscription;
    subscription = null;
    ending.ended = true;
    for (const unlisten of ending.unlisten.splice(0)) unlisten();
  };
}

function newStreamId(): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `stream-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function startRun(nodeId: string): Run {
  const run: Run = {
    id: newStreamId(),
    nodeId,
    canvasId: useCanvasFlowStore.getState().currentCanvasId,
    pending: "",
    cancelFlush: null,
    releaseSaves: holdCoalescedSaves(),
    releaseEvents: holdStreamEvents(),
    done: false,
  };
  runs.set(run.id, run);
  useChatStreams.setState((state) => ({ streaming: { ...state.streaming, [nodeId]: run.id } }));
  return run;
}

/** The request's list: persona, upstream context, history, then the question; only role and content. */
export function buildChatMessages(
  persona: readonly Message[],
  upstream: readonly Message[],
  history: readonly Message[],
  question: string,
): Message[] {
  return [...persona, ...upstream, ...history, { role: "user", content: question }].map(({ role, content }) => ({ role, content }));
}

/** The body of a local server chat request. */
export function localChatBody(messages: readonly Message[], modelId: string): string {
  return JSON.stringify({ model: modelId, messages, stream: true });
}

async function localFailureText(response: Response): Promise<string> {
  let body = "";
  try {
    body = await response.text();
  } catch {
    body = "";
  }
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === "object" && typeof (parsed as { error?: unknown }).error === "string") {
      return (parsed as { error: string }).error;
    }
  } catch {
    // not JSON: the status says it
  }
  return `The local model server answered ${response.status}${response.statusText ? ` ${response.statusText}` : ""}`;
}

/**
 * Streams an answer from the local model server into `run`: one JSON object per line, lines and
 * characters may be split across chunks. A status that is not OK, an `error` line, or a line
 * past the line limit fails; a body left unread is cancelled.
 */
async function streamLocal(run: Run, messages: readonly Message[], modelId: string): Promise<void> {
  const response = await fetch(`${localServerUrl()}/api/chat`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: localChatBody(messages, modelId),
  });
  if (!response.ok) throw new Error(await localFailureText(response));
  if (!response.body) throw new Error("No response body");
  const reader = response.body.getReader();
  const lines = new NdjsonLines();
  let ended = false;
  try {
    while (!run.done) {
      const { done, value } = await reader.read();
      if (done) {
        ended = true;
        break;
      }
      for (const line of lines.push(value)) {
        if (!line.trim()) continue;
        let parsed: unknown;
        try {
          parsed = JSON.parse(line);
        } catch {
          continue;
        }
        if (!parsed || typeof parsed !== "object") continue;
        const { error, message } = parsed as { error?: unknown; message?: { content?: unknown } };
        if (typeof error === "string") throw new Error(error);
        if (typeof message?.content === "string") addPiece(run, message.content);
      }
      if (lines.overlong) throw new Error(LINE_TOO_LONG);
    }
  } finally {
    if (ended) reader.releaseLock();
    else reader.cancel().catch(() => {});
  }
}

export interface ChatStreamRequest {
  nodeId: string;
  messages: Message[];
  target: ChatTarget;
  /** Called when the answer has ended normally. */
  onComplete?: () => void;
}

/**
 * Streams one answer into the node's last assistant message. Resolves when the answer has
 * ended; rejects with the failure after writing every piece that came before it.
 */
export async function streamChatAnswer({ nodeId, messages, target, onComplete }: ChatStreamRequest): Promise<void> {
  const run = startRun(nodeId);
  run.onComplete = onComplete;
  try {
    if (target.providerId === LOCAL_PROVIDER_ID) {
      await streamLocal(run, messages, target.modelId).catch((error: unknown) => {
        console.error("Ollama chat failed:", error);
        throw error;
      });
    } else {
      await subscription?.ready;
      await safeInvoke("stream_text", { messages, model: target.modelId, target, streamId: run.id });
    }
  } catch (error) {
    run.onComplete = undefined;
    endRun(run);
    throw error;
  }
  // The answer is in (or "stream-complete" was missed): a stream never runs on forever.
  if (!run.done) {
    endRun(run);
    onComplete?.();
  }
}

/** Asks for a title without waiting; a non-empty text becomes the node's title in its canvas. */
export function requestTitle(nodeId: string, question: string, target: ChatTarget): void {
  const canvasId = useCanvasFlowStore.getState().currentCanvasId;
  safeInvoke("generate_title_with_target", { prompt: question, model: target.modelId, target }).then(
    (title) => {
      const store = useCanvasFlowStore.getState();
      if (typeof title === "string" && title !== "" && store.currentCanvasId === canvasId) store.updateNodeTitle(nodeId, title);
    },
    (error: unknown) => console.error("Title generation failed:", error),
  );
}
