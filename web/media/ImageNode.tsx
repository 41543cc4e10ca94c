// The image node: turns its prompt, a persona and the upstream context into pictures, shows the
// newest with a download button, and passes it on downstream.
import { useMemo } from "react";
import type { NodeProps } from "@xyflow/react";
import { Loader2 } from "lucide-react";
import type { ModelEntry } from "@/providers/modelStore";
import { IMAGE_TOKEN_COST, useContentTokenCount } from "@/workspace/context/tokens";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";
import type { Message } from "@/workspace/context/messages";
import type { ImageFlowNode } from "./nodeKinds";
import { composeMediaPrompt, mediaModelGroups, mediaProvider, resultsOf, saveSource, type MediaModel } from "./mediaGeneration";
import { DownloadButton, GenerationFailed, MediaTokenBadge, Notice, PromptArea, useMediaPrompt, type MediaGeneration } from "./MediaControls";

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

const IMAGE_GENERATION: MediaGeneration<"image"> = {
  type: "image",
  titlePrefix: "Image of ",
  command: "generate_image",
  request: imageRequest,
  emptyAnswer: { status: "idle", errorMessage: undefined },
  failureLog: "Image generation failed:",
};

export const ImageNode = memoNode(function ImageNode(props: NodeProps<ImageFlowNode>) {
  const { id, data } = props;
  const { input, setInput, personaId, setPersonaId, busy, models, upstreamContents, personaTokens, inputTokens, generate } = useMediaPrompt(id, data, IMAGE_GENERATION);
  const images = resultsOf(data.images);
  const latest = images[images.length - 1];

  const groups = useMemo(() => imageModelGroups(models), [models]);
  const counts = {
    incoming: useContentTokenCount(upstreamContents),
    system: personaTokens,
    input: inputTokens,
    own: latest ? IMAGE_TOKEN_COST : 0,
  };

  const failed = data.status === "error";
  const showBody = busy || failed || !!latest;

  return (
    <NodeFrame node={props} badge={<MediaTokenBadge counts={counts} ownLabel="Image Cost" coloured={!!data.color} />}>
      {showBody && (
        <div data-testid="image-body" className="nodrag relative group/body flex-1 min-h-0 flex items-center justify-center bg-black/40 light:bg-black/5">
          {busy ? (
            <Notice icon={<Loader2 className="w-6 h-6 animate-spin" />} text="Dreaming..." />
          ) : failed ? (
            <GenerationFailed nodeId={id} message={data.errorMessage} />
          ) : (
            <>
              <img src={latest} alt="Generated AI" className="max-w-full max-h-full object-contain" />
              <DownloadButton onClick={() => saveSource(latest, imageFileName())} />
            </>
          )}
        </div>
      )}
      <PromptArea
        nodeId={id}
        input={input}
        setInput={setInput}
        fills={!showBody}
        placeholder={showBody ? "Describe the image you want..." : "Enter prompt to generate image..."}
        busy={busy}
        onGenerate={generate}
        model={data.model || DEFAULT_IMAGE_MODEL}
        groups={groups}
        personaId={personaId}
        setPersonaId={setPersonaId}
      />
    </NodeFrame>
  );
});
