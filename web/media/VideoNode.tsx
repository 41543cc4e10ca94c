// The video node: turns its prompt, a persona and the upstream context (its newest picture as the
// start image) into videos, and plays the newest; one on the Gemini API host is fetched with
// the user's key through the native side and played from memory.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { NodeProps } from "@xyflow/react";
import { Loader2, ShieldCheck } from "lucide-react";
import { toast } from "sonner";
import { safeInvoke } from "@/bridge/native";
import type { ModelEntry } from "@/providers/modelStore";
import { originOf, providerOrigin } from "@/providers/origins";
import { Badge } from "@/ui/badge";
import { IMAGE_TOKEN_COST, useContentTokenCount } from "@/workspace/context/tokens";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";
import type { Message } from "@/workspace/context/messages";
import type { VideoFlowNode } from "./nodeKinds";
import { downloadBlob } from "@/workspace/canvasFiles/exportCanvas";
import { composeMediaPrompt, mediaModelGroups, mediaProvider, resultsOf, saveSource, type MediaModel } from "./mediaGeneration";
import { DownloadButton, GenerationFailed, MediaTokenBadge, Notice, PromptArea, useMediaPrompt, type MediaGeneration } from "./MediaControls";

export const BUILTIN_VIDEO_MODELS: readonly MediaModel[] = [
  { id: "veo-3.1-generate-preview", name: "Google Veo 3.1", provider: "google" },
  { id: "veo-2.0-generate-001", name: "Google Veo 2.0", provider: "google" },
  { id: "sora-1.0-turbo", name: "OpenAI Sora", provider: "openai" },
];

export const DEFAULT_VIDEO_MODEL = "veo-3.1-generate-preview";
export const VIDEO_TOKEN_COST = 5000;

/** The Gemini API's host (with its port, if any): the built-in one, or a test build's stand-in. */
export function geminiApiHost(): string {
  return new URL(providerOrigin("gemini")).host;
}
export const EMPTY_VIDEO_ANSWER = "The video job finished but returned no video address.";

export function videoModelGroups(models: readonly ModelEntry[]) {
  return mediaModelGroups(models, BUILTIN_VIDEO_MODELS, (id) => id.includes("video") || id.includes("veo") || id.includes("sora"));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/** The newest picture of the context: the last message's first image part that has one. */
export function findImageInput(messages: readonly Message[]): string | null {
  for (let index = messages.length - 1; index >= 0; index--) {
    const content: unknown = messages[index]?.content;
    if (!Array.isArray(content)) continue;
    const parts = content.filter(isRecord);
    const imagePart = parts.find((part) => part.type === "image_url");
    const url = isRecord(imagePart?.image_url) ? imagePart.image_url.url : undefined;
    if (typeof url === "string" && url !== "") return url;
    const inline = parts.find((part) => isRecord(part.inlineData))?.inlineData as Record<string, unknown> | undefined;
    if (inline) return `data:${String(inline.mimeType)};base64,${String(inline.data)}`;
  }
  return null;
}

/** Parts carrying an `inlineData` picture that the shared content count does not see. */
export function inlineImageParts(contents: readonly unknown[]): number {
  let count = 0;
  for (const content of contents) {
    if (!Array.isArray(content)) continue;
    for (const part of content) {
      if (!isRecord(part) || !("inlineData" in part) || part.type === "image_url") continue;
      if (part.type === "text" && typeof part.text === "string") continue;
      count++;
    }
  }
  return count;
}

export function videoRequest(
  model: string | undefined,
  models: readonly ModelEntry[],
  persona: string,
  upstream: readonly Message[],
  typed: string,
) {
  const chosen = model || DEFAULT_VIDEO_MODEL;
  return {
    prompt: composeMediaPrompt({ persona: "STYLE/DIRECTOR NOTES: ", heading: "VIDEO PROMPT:" }, persona, upstream, typed),
    model: chosen,
    provider: mediaProvider(chosen, models, BUILTIN_VIDEO_MODELS, "google"),
    image_url: findImageInput(upstream),
    aspect_ratio: "16:9",
  };
}

/** How a stored video address is played: not at all, as it is, or fetched with the key. */
export function playbackPlan(video: string | undefined): { kind: "none" } | { kind: "direct"; source: string } | { kind: "proxy"; url: string } {
  if (!video) return { kind: "none" };
  if (/^(blob|data):/.test(video)) return { kind: "direct", source: video };
  if (video.includes(geminiApiHost())) return { kind: "proxy", url: video };
  return { kind: "direct", source: video };
}

export function videoFileName(now = Date.now()): string {
  return `zirvant-video-${now}.mp4`;
}

/**
 * Whose key the native side may send with a download of `address`: the provider on whose own
 * origin it lies, else nobody's ("none").
 */
export function downloadProvider(address: string): "google" | "openai" | "none" {
  const origin = originOf(address);
  if (origin === null) return "none";
  if (origin === originOf(providerOrigin("gemini"))) return "google";
  if (origin === originOf(providerOrigin("openai"))) return "openai";
  return "none";
}

/**
 * Saves the video the player shows: bytes the node already holds as they are; any other address
 * is fetched by the native side (the window saves no link to another origin), which sends a
 * provider's key only to that provider's own host.
 */
export async function saveVideo(source: string | null, fileName = videoFileName()): Promise<void> {
  if (!source) return;
  if (/^(blob|data):/i.test(source)) return saveSource(source, fileName);
  try {
    const bytes = await safeInvoke<Uint8Array<ArrayBuffer>>("proxy_video", { url: source, provider: downloadProvider(source) });
    if (!(bytes instanceof Uint8Array)) throw new Error("The video's bytes did not arrive.");
    downloadBlob(new Blob([bytes], { type: "video/mp4" }), fileName);
  } catch (error) {
    console.error("Failed to download video:", error);
    toast.error("Download failed", { description: error instanceof Error ? error.message : String(error) });
  }
}

/**
 * The address the player plays for the current video, and whether it is being fetched. An
 * object URL made here is released when the video changes or the node goes; a fetch that
 * finishes after that is dropped.
 */
function usePlaybackSource(current: string | undefined) {
  const [source, setSource] = useState<string | null>(null);
  const [downloading, setDownloading] = useState(false);

  useEffect(() => {
    const plan = playbackPlan(current);
    if (plan.kind !== "proxy") {
      setSource(plan.kind === "direct" ? plan.source : null);
      return;
    }
    let live = true;
    let objectUrl: string | null = null;
    setSource(null);
    setDownloading(true);
    safeInvoke<Uint8Array<ArrayBuffer>>("proxy_video", { url: plan.url, provider: "google" })
      .then(
        (bytes) => {
          if (!live) return;
          if (bytes instanceof Uint8Array) {
            objectUrl = URL.createObjectURL(new Blob([bytes], { type: "video/mp4" }));
            setSource(objectUrl);
          } else {
            setSource(plan.url);
          }
        },
        (error: unknown) => {
          console.error("Failed to proxy video:", error);
          if (live) setSource(plan.url);
        },
      )
      .finally(() => {
        if (live) setDownloading(false);
      });
    return () => {
      live = false;
      setDownloading(false);
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [current]);

  return { source, setSource, downloading };
}

const VIDEO_GENERATION: MediaGeneration<"video"> = {
  type: "video",
  titlePrefix: "Video of ",
  command: "generate_video",
  request: videoRequest,
  emptyAnswer: { status: "error", errorMessage: EMPTY_VIDEO_ANSWER },
  failureLog: "Video generation failed:",
};

export const VideoNode = memoNode(function VideoNode(props: NodeProps<VideoFlowNode>) {
  const { id, data } = props;
  const videos = resultsOf(data.images);
  const current = videos[videos.length - 1];
  const { source, setSource, downloading } = usePlaybackSource(current);
  const { input, setInput, personaId, setPersonaId, busy, models, upstream, upstreamContents, personaTokens, inputTokens, generate } = useMediaPrompt(
    id,
    data,
    VIDEO_GENERATION,
    () => setSource(null),
  );

  const groups = useMemo(() => videoModelGroups(models), [models]);
  const imageInput = useMemo(() => {
    try {
      return findImageInput(upstream);
    } catch {
      return null;
    }
  }, [upstream]);
  const inlineImages = useMemo(() => inlineImageParts(upstreamContents), [upstreamContents]);
  const counts = {
    incoming: useContentTokenCount(upstreamContents) + inlineImages * IMAGE_TOKEN_COST,
    system: personaTokens,
    input: inputTokens,
    own: current ? VIDEO_TOKEN_COST : 0,
  };

  const failed = data.status === "error";
  const showContent = busy || downloading || !!source || failed;

  let content: ReactNode = null;
  if (busy) content = <Notice icon={<Loader2 className="w-6 h-6 animate-spin" />} text="Generating Video..." onDark />;
  else if (downloading) content = <Notice icon={<ShieldCheck className="w-6 h-6" />} text="Downloading Securely..." onDark />;
  else if (failed) content = <GenerationFailed nodeId={id} message={data.errorMessage} />;
  else if (source) {
    content = (
      <>
        <video data-testid="video-player" src={source} controls loop autoPlay muted playsInline className="w-full h-full object-contain bg-black" />
        <DownloadButton onClick={() => void saveVideo(source)} />
      </>
    );
  }

  return (
    <NodeFrame
      node={props}
      badge={
        <>
          {imageInput && (
            <Badge variant="secondary" className="h-5 px-1.5 text-xs">
              Img Input
            </Badge>
          )}
          <MediaTokenBadge counts={counts} ownLabel="Video Cost" coloured={!!data.color} />
        </>
      }
    >
      {showContent && (
        <div data-testid="video-body" className="nodrag relative group/body flex-1 min-h-0 flex items-center justify-center bg-black/80">
          {content}
        </div>
      )}
      <PromptArea
        nodeId={id}
        input={input}
        setInput={setInput}
        fills={!showContent}
        placeholder={showContent ? "Refine video prompt..." : "Describe the video you want..."}
        fieldClass="min-h-[60px]"
        busy={busy}
        onGenerate={generate}
        model={data.model || DEFAULT_VIDEO_MODEL}
        groups={groups}
        personaId={personaId}
        setPersonaId={setPersonaId}
      />
    </NodeFrame>
  );
});
