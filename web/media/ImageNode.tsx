// The image node: turns its prompt, a persona and the upstream context into pictures, shows the
// newest with a download button, and passes it on downstream.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { NodeProps } from "@xyflow/react";
import { Download, Loader2, SendHorizontal } from "lucide-react";
import { safeInvoke } from "@/bridge/native";
import { useModelStore, type ModelEntry } from "@/providers/modelStore";
import { Button } from "@/ui/button";
import { Textarea } from "@/ui/textarea";
import { cn } from "@/ui/utils";
import { GroupedModelMenu, PersonaMenu } from "@/conversation/ChatControls";
import { failureText } from "@/conversation/chatStreams";
import { personaPrompt, usePersonaStore } from "@/conversation/personaStore";
import { useUpstreamContext } from "@/workspace/context/upstream";
import { IMAGE_TOKEN_COST, useContentTokenCount, useTokenCount } from "@/workspace/context/tokens";
import { setNodeData } from "@/workspace/nodes/nodeActions";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";
import { TokenBadge, TokenRow } from "@/workspace/nodes/TokenBadge";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { ImageFlowNode, Message } from "@/workspace/stores/types";
import {
  composeMediaPrompt,
  mediaModelGroups,
  mediaProvider,
  requestMediaTitle,
  saveSource,
  updateMediaNode,
  wantsTitle,
  type MediaModel,
} from "./mediaGeneration";

export const BUILTIN_IMAGE_MODELS: readonly MediaModel[] = [
  { id: "dall-e-3", name: "DALL-E 3", provider: "openai" },
  { id: "dall-e-2", name: "DALL-E 2", provider: "openai" },
  { id: "stable-diffusion-xl", name: "Stable Diffusion XL", provider: "stability" },
  { id: "gemini-2.5-flash-image", name: "Gemini Image", provider: "gemini" },
];

export const DEFAULT_IMAGE_MODEL = "dall-e-3";

export function imageModelGroups(models: readonly ModelEntry[]) {
  return mediaModelGroups(models, BUILTIN_IMAGE_MODELS, (id) => id.includes("vision") || id.includes("dall-e"));
}

export function imageRequest(model: string | undefined, models: readonly ModelEntry[], persona: string, upstream: readonly Message[], typed: string) {
  const chosen = model || DEFAULT_IMAGE_MODEL;
  return {
    prompt: composeMediaPrompt({ persona: "STYLE/PERSONA: ", heading: "IMAGE PROMPT:" }, persona, upstream, typed),
    model: chosen,
    provider: mediaProvider(chosen, models, BUILTIN_IMAGE_MODELS, "openai"),
  };
}

export function imageFileName(now = Date.now()): string {
  return `generated-${now}.png`;
}

function imagesOf(data: { images?: unknown }): string[] {
  return Array.isArray(data.images) ? data.images.filter((image): image is string => typeof image === "string") : [];
}

export const ImageNode = memoNode(function ImageNode({ id, type, data, selected }: NodeProps<ImageFlowNode>) {
  const [input, setInput] = useState(typeof data.prompt === "string" ? data.prompt : "");
  const [personaId, setPersonaId] = useState("default");
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const mounted = useRef(true);
  const models = useModelStore((state) => state.models);
  const personas = usePersonaStore((state) => state.personas);
  const upstream = useUpstreamContext(id);
  const images = imagesOf(data);
  const latest = images[images.length - 1];

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const groups = useMemo(() => imageModelGroups(models), [models]);
  const upstreamContents = useMemo(() => upstream.map((message) => message.content), [upstream]);
  const incoming = useContentTokenCount(upstreamContents);
  const system = useTokenCount(personaPrompt(personaId, personas));
  const typed = useTokenCount(input);
  const own = latest ? IMAGE_TOKEN_COST : 0;
  const total = incoming + own + typed + system;

  const generate = async () => {
    if (!input.trim() || busyRef.current) return;
    const typedPrompt = input;
    const canvasId = useCanvasFlowStore.getState().currentCanvasId;
    busyRef.current = true;
    setBusy(true);
    try {
      setNodeData(id, { status: "generating", prompt: typedPrompt });
      const allModels = useModelStore.getState().models;
      const request = imageRequest(data.model, allModels, personaPrompt(personaId, usePersonaStore.getState().personas), upstream, typedPrompt);
      if (wantsTitle(data.title)) requestMediaTitle(canvasId, id, `Image of ${typedPrompt}`);
      const answer = await safeInvoke("generate_image", { request });
      updateMediaNode(canvasId, id, "image", (current) =>
        typeof answer === "string" && answer !== ""
          ? { images: [...imagesOf(current), answer], status: "idle", errorMessage: undefined }
          : { status: "idle", errorMessage: undefined },
      );
    } catch (error) {
      console.error("Image generation failed:", error);
      updateMediaNode(canvasId, id, "image", () => ({ status: "error", errorMessage: failureText(error) }));
    } finally {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      void generate();
    }
  };

  const failed = data.status === "error";
  const showBody = busy || failed || !!latest;

  return (
    <NodeFrame
      id={id}
      data={data}
      selected={!!selected}
      type={type}
      badge={
        <TokenBadge count={total} coloured={!!data.color} className="w-44">
          <TokenRow label="Context" value={incoming} />
          <TokenRow label="Persona" value={system} />
          <TokenRow label="Prompt" value={typed} />
          <TokenRow label="Image Cost" value={own} />
          <div className="border-t border-zinc-800 mt-2 pt-2">
            <TokenRow label="Total" value={total} />
          </div>
        </TokenBadge>
      }
    >
      {showBody && (
        <div data-testid="image-body" className="nodrag relative group/body flex-1 min-h-0 flex items-center justify-center bg-black/40">
          {busy ? (
            <div className="flex flex-col items-center gap-2 text-sm text-zinc-400">
              <Loader2 className="w-6 h-6 animate-spin" />
              <span>Dreaming...</span>
            </div>
          ) : failed ? (
            <div data-testid="image-error" className="m-4 rounded-lg border border-red-900 bg-red-950/40 p-3 text-red-200 text-sm">
              <div className="font-semibold">Generation Failed</div>
              <div className="line-clamp-3 text-xs mt-1">{data.errorMessage || "Unknown error occurred"}</div>
              <Button size="sm" variant="outline" className="mt-2 h-7" onClick={() => setNodeData(id, { status: "idle", errorMessage: undefined })}>
                Retry
              </Button>
            </div>
          ) : (
            <>
              <img src={latest} alt="Generated AI" className="max-w-full max-h-full object-contain" />
              <Button
                size="icon-sm"
                variant="secondary"
                aria-label="Download"
                className="absolute top-2 right-2 opacity-0 group-hover/body:opacity-100 transition-opacity"
                onClick={() => saveSource(latest, imageFileName())}
              >
                <Download className="w-4 h-4" />
              </Button>
            </>
          )}
        </div>
      )}
      <div className={cn("nodrag nowheel p-3 flex flex-col gap-2 bg-(--chat-input-bg)", !showBody && "flex-1")}>
        <Textarea
          value={input}
          placeholder={showBody ? "Describe the image you want..." : "Enter prompt to generate image..."}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          className={cn("bg-transparent border-0 resize-none text-sm text-(--ws-text) placeholder:text-(--chat-placeholder) focus-visible:ring-0", !showBody && "flex-1")}
        />
        <div className="flex items-center gap-2">
          <GroupedModelMenu value={data.model || DEFAULT_IMAGE_MODEL} placeholder="Model" groups={groups} onChange={(model) => setNodeData(id, { model })} />
          <PersonaMenu value={personaId} defaultLabel="Default (No Persona)" showName onChange={setPersonaId} />
          <Button size="icon-sm" className="ml-auto rounded-full" aria-label="Generate" disabled={busy || !input.trim()} onClick={() => void generate()}>
            <SendHorizontal className="w-4 h-4" />
          </Button>
        </div>
      </div>
    </NodeFrame>
  );
});
