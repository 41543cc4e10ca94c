// The parts of the image and video nodes' cards that are the same: the prompt and its
// generation run with its busy flag, the token badge, the failure block, the prompt area and the
// download button.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Download, SendHorizontal } from "lucide-react";
import { safeInvoke } from "@/bridge/native";
import { Button } from "@/ui/button";
import { Textarea } from "@/ui/textarea";
import { cn } from "@/ui/utils";
import { PersonaMenu } from "@/conversation/ChatControls";
import { personaPrompt, usePersonaStore } from "@/conversation/personaStore";
import { failureText, UNKNOWN_FAILURE } from "@/providers/failure";
import { GroupedModelMenu, type ModelGroup } from "@/providers/GroupedModelMenu";
import { useModelStore, type ModelEntry } from "@/providers/modelStore";
import type { Message } from "@/workspace/context/messages";
import { useTokenCount } from "@/workspace/context/tokens";
import { useUpstreamContext } from "@/workspace/context/upstream";
import { setNodeData } from "@/workspace/nodes/nodeActions";
import { TokenBadge, TokenRow } from "@/workspace/nodes/TokenBadge";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { requestMediaTitle, updateMediaNode, wantsTitle, withAppended, type MediaData } from "./mediaGeneration";

export interface GenerationRun<T extends keyof MediaData> {
  nodeId: string;
  type: T;
  typed: string;
  title: unknown;
  /** Put before the typed text of the title request. */
  titlePrefix: string;
  command: "generate_image" | "generate_video";
  /** Made inside the run, so a failure to compose it ends the run like any other. */
  request: () => Record<string, unknown>;
  /** The data written for the command's answer, from the node's data when it lands. */
  landed: (answer: unknown, data: MediaData[T]) => Record<string, unknown>;
  failureLog: string;
  /** Called once the run is sure to go ahead, before anything is written. */
  started?: () => void;
}

/** One generation at a time per shown node; busy ends in every outcome. */
export function useGeneration() {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = async <T extends keyof MediaData>(spec: GenerationRun<T>): Promise<void> => {
    if (!spec.typed.trim() || busyRef.current) return;
    // A result lands only on the canvas that asked for it.
    const canvasId = useCanvasFlowStore.getState().currentCanvasId;
    spec.started?.();
    busyRef.current = true;
    setBusy(true);
    try {
      setNodeData(spec.nodeId, { status: "generating", prompt: spec.typed });
      const request = spec.request();
      if (wantsTitle(spec.title)) requestMediaTitle(canvasId, spec.nodeId, `${spec.titlePrefix}${spec.typed}`);
      const answer = await safeInvoke(spec.command, { request });
      updateMediaNode(canvasId, spec.nodeId, spec.type, (data) => spec.landed(answer, data));
    } catch (error) {
      console.error(spec.failureLog, error);
      updateMediaNode(canvasId, spec.nodeId, spec.type, () => ({ status: "error", errorMessage: failureText(error, UNKNOWN_FAILURE) }));
    } finally {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  return { busy, run };
}

/** What a kind of media node asks for, and how. */
export interface MediaGeneration<T extends keyof MediaData> {
  type: T;
  /** Put before the typed text of the title request. */
  titlePrefix: string;
  command: GenerationRun<T>["command"];
  request: (model: string | undefined, models: readonly ModelEntry[], persona: string, upstream: readonly Message[], typed: string) => Record<string, unknown>;
  /** The data written when the answer is not a result. */
  emptyAnswer: Record<string, unknown>;
  failureLog: string;
}

/**
 * The prompt of a media node: the text typed, the persona chosen, the context from upstream and
 * their token counts, and the generation that appends each result to the node's `images`;
 * `started` is called when a generation goes ahead.
 */
export function useMediaPrompt<T extends keyof MediaData>(id: string, data: MediaData[T], generation: MediaGeneration<T>, started?: () => void) {
  const [input, setInput] = useState(typeof data.prompt === "string" ? data.prompt : "");
  const [personaId, setPersonaId] = useState("default");
  const { busy, run } = useGeneration();
  const models = useModelStore((state) => state.models);
  const personas = usePersonaStore((state) => state.personas);
  const upstream = useUpstreamContext(id);
  const upstreamContents = useMemo(() => upstream.map((message) => message.content), [upstream]);
  const personaTokens = useTokenCount(personaPrompt(personaId, personas));
  const inputTokens = useTokenCount(input);

  const generate = () =>
    void run({
      nodeId: id,
      type: generation.type,
      typed: input,
      title: data.title,
      titlePrefix: generation.titlePrefix,
      command: generation.command,
      request: () => generation.request(data.model, useModelStore.getState().models, personaPrompt(personaId, usePersonaStore.getState().personas), upstream, input),
      landed: (answer, current) =>
        typeof answer === "string" && answer !== ""
          ? { images: withAppended(current.images, answer), status: "idle", errorMessage: undefined }
          : generation.emptyAnswer,
      failureLog: generation.failureLog,
      started,
    });

  return { input, setInput, personaId, setPersonaId, busy, models, upstream, upstreamContents, personaTokens, inputTokens, generate };
}

export function MediaTokenBadge({ counts, ownLabel, coloured }: { counts: { incoming: number; system: number; input: number; own: number }; ownLabel: string; coloured: boolean }) {
  const total = counts.incoming + counts.system + counts.input + counts.own;
  return (
    <TokenBadge count={total} coloured={coloured} className="w-44">
      <TokenRow label="Context" value={counts.incoming} />
      <TokenRow label="Persona" value={counts.system} />
      <TokenRow label="Prompt" value={counts.input} />
      <TokenRow label={ownLabel} value={counts.own} />
      <div className="border-t border-zinc-800 mt-2 pt-2">
        <TokenRow label="Total" value={total} />
      </div>
    </TokenBadge>
  );
}

export function GenerationFailed({ nodeId, message }: { nodeId: string; message: string | undefined }) {
  return (
    // A provider's error is often a JSON body without a break in it: it wraps anywhere, so the
    // block keeps to the card's width and its Retry button stays inside the card.
    <div data-testid="generation-error" className="m-4 flex-1 min-w-0 rounded-lg border border-red-900 bg-red-950/40 p-3 text-red-200 light:border-red-300 light:bg-red-50 light:text-red-800 text-sm">
      <div className="font-semibold">Generation Failed</div>
      <div className="line-clamp-3 wrap-anywhere text-xs mt-1">{message || UNKNOWN_FAILURE}</div>
      <Button size="sm" variant="outline" className="mt-2 h-7" onClick={() => setNodeData(nodeId, { status: "idle", errorMessage: undefined })}>
        Retry
      </Button>
    </div>
  );
}

/** A busy state's icon and text; `onDark` when it lies on the dark backdrop of a player in both themes. */
export function Notice({ icon, text, onDark = false }: { icon: ReactNode; text: string; onDark?: boolean }) {
  return (
    <div className={cn("flex flex-col items-center gap-2 text-sm text-zinc-400", onDark && "light:text-white/80")}>
      {icon}
      <span>{text}</span>
    </div>
  );
}

export function DownloadButton({ onClick }: { onClick: () => void }) {
  return (
    <Button
      size="icon-sm"
      variant="secondary"
      aria-label="Download"
      className="absolute top-2 right-2 opacity-0 group-hover/body:opacity-100 focus-visible:opacity-100 transition-opacity"
      onClick={onClick}
    >
      <Download className="w-4 h-4" />
    </Button>
  );
}

export interface PromptAreaProps {
  nodeId: string;
  input: string;
  setInput: (text: string) => void;
  /** The field fills the card: no body is shown above it. */
  fills: boolean;
  placeholder: string;
  fieldClass?: string;
  busy: boolean;
  onGenerate: () => void;
  model: string;
  groups: readonly ModelGroup[];
  personaId: string;
  setPersonaId: (id: string) => void;
}

export function PromptArea({ nodeId, input, setInput, fills, placeholder, fieldClass, busy, onGenerate, model, groups, personaId, setPersonaId }: PromptAreaProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      onGenerate();
    }
  };
  return (
    <div className={cn("nodrag nowheel p-3 flex flex-col gap-2 bg-(--chat-input-bg)", fills && "flex-1")}>
      <Textarea
        value={input}
        placeholder={placeholder}
        onChange={(event) => setInput(event.target.value)}
        onKeyDown={onKeyDown}
        className={cn("bg-transparent border-0 resize-none text-sm text-(--ws-text) placeholder:text-(--chat-placeholder) focus-visible:ring-0", fills ? "flex-1" : fieldClass)}
      />
      <div className="flex items-center gap-2">
        <GroupedModelMenu value={model} placeholder="Model" groups={groups} onChange={(chosen) => setNodeData(nodeId, { model: chosen })} />
        <PersonaMenu value={personaId} defaultLabel="Default (No Persona)" showName onChange={setPersonaId} />
        <Button size="icon-sm" className="ml-auto rounded-full" aria-label="Generate" disabled={busy || !input.trim()} onClick={onGenerate}>
          <SendHorizontal className="w-4 h-4" />
        </Button>
      </div>
    </div>
  );
}
