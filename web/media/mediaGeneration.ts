// What the image and video nodes share: their model menus, the prompt they compose, the title
// request, landing a result on the node that asked for it, and saving a shown file.
import { safeInvoke } from "@/bridge/native";
import { groupByProvider } from "@/providers/GroupedModelMenu";
import type { ModelEntry } from "@/providers/modelStore";
import { downloadBlob } from "@/workspace/canvasFiles/exportCanvas";
import { nodeDataProblem } from "@/workspace/canvasFiles/validate";
import { formatContext } from "@/workspace/nodes/nodeHelpers";
import { isCanvasOpen, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import type { ImageNodeData, VideoNodeData } from "./nodeKinds";

export type MediaModel = Pick<ModelEntry, "id" | "name" | "provider">;

/**
 * The menu's models: store entries that are built-in or pass `wanted` (whether enabled or not),
 * then the built-ins the store lacks; grouped by provider.
 */
export function mediaModelGroups(models: readonly ModelEntry[], builtins: readonly MediaModel[], wanted: (id: string) => boolean) {
  const builtinIds = new Set(builtins.map((model) => model.id));
  const kept: MediaModel[] = models.filter((entry) => builtinIds.has(entry.id) || wanted(entry.id));
  const keptIds = new Set(kept.map((entry) => entry.id));
  return groupByProvider([...kept, ...builtins.filter((model) => !keptIds.has(model.id))]);
}

/** The provider of `model`: its store entry's, else its built-in's, else `fallback`. */
export function mediaProvider(model: string, models: readonly ModelEntry[], builtins: readonly MediaModel[], fallback: string): string {
  const provider = models.find((entry) => entry.id === model)?.provider ?? builtins.find((entry) => entry.id === model)?.provider;
  return provider || fallback;
}

/** A node asks for a title only while it has none of its own. */
export function wantsTitle(title: unknown): boolean {
  return title === undefined || title === null || title === "" || title === "Untitled";
}

export interface PromptLabels {
  /** Put before the persona's prompt. */
  persona: string;
  /** The heading of the typed text. */
  heading: string;
}

/** The persona preamble, the upstream context and the typed text, untrimmed. */
export function composeMediaPrompt(labels: PromptLabels, personaPrompt: string, upstream: readonly Message[], typed: string): string {
  let prompt = "";
  if (personaPrompt) prompt += `${labels.persona}${personaPrompt}\n\n`;
  if (upstream.length > 0) prompt += `PREVIOUS CONTEXT:\n${formatContext(upstream)}\n\n`;
  return `${prompt}${labels.heading}\n${typed}`;
}

/**
 * Changes a node's data as it is now, if the canvas that asked is still open and the node is
 * still of `type`; a result for a canvas that was closed or replaced is dropped.
 */
export interface MediaData {
  image: ImageNodeData;
  video: VideoNodeData;
}

export function updateMediaNode<T extends keyof MediaData>(
  canvasId: string | null,
  nodeId: string,
  type: T,
  change: (data: MediaData[T]) => Record<string, unknown>,
): void {
  if (!isCanvasOpen(canvasId)) return;
  useCanvasFlowStore.getState().setNodes((nodes) =>
    nodes.map((node) => {
      if (node.id !== nodeId || node.type !== type) return node;
      const data = node.data as MediaData[T];
      const next = { ...data, ...change(data) };
      // A result the canvas could not open again is not kept: the node shows why instead.
      const problem = nodeDataProblem(type, nodeId, next);
      if (problem === null) return { ...node, data: next } as CanvasNode;
      console.error("Result refused:", problem);
      return { ...node, data: { ...data, status: "error", errorMessage: problem } } as CanvasNode;
    }),
  );
}

/** Asks for a title beside the generation; it lands only on the canvas that asked. */
export function requestMediaTitle(canvasId: string | null, nodeId: string, prompt: string): void {
  safeInvoke("generate_title", { prompt, model: "gemini-2.0-flash", provider: "gemini" }).then(
    (title) => {
      if (typeof title === "string" && title !== "" && isCanvasOpen(canvasId)) useCanvasFlowStore.getState().updateNodeTitle(nodeId, title);
    },
    (error: unknown) => console.error("Title generation failed:", error),
  );
}

/** The texts of a node's list of results (its `images`), whatever else a stored list holds. */
export function resultsOf(list: unknown): string[] {
  return Array.isArray(list) ? list.filter((entry): entry is string => typeof entry === "string") : [];
}

/** Appended to the node's list as it is when the answer lands, so overlapping answers all stay. */
export function withAppended(list: unknown, item: string): string[] {
  return [...resultsOf(list), item];
}

/** The file a `data:` address holds; null when it is not one or cannot be decoded. */
export function dataUrlBlob(url: string): Blob | null {
  const comma = url.indexOf(",");
  if (!/^data:/i.test(url) || comma < 0) return null;
  const header = url.slice(5, comma);
  const base64 = /;base64$/i.test(header);
  const type = header.split(";")[0] || "text/plain";
  try {
    const payload = url.slice(comma + 1);
    if (!base64) return new Blob([decodeURIComponent(payload)], { type });
    return new Blob([Uint8Array.from(atob(payload), (char) => char.charCodeAt(0))], { type });
  } catch {
    return null;
  }
}

/**
 * Saves `source` under `fileName`. A `data:` address is saved from an object URL of its bytes
 * (the window follows no other data: link), a `blob:` one directly; any other address is handed
 * to the system's browser rather than followed by the window.
 */
export function saveSource(source: string | null | undefined, fileName: string): void {
  if (!source) return;
  if (/^data:/i.test(source)) {
    const blob = dataUrlBlob(source);
    if (blob) downloadBlob(blob, fileName);
    return;
  }
  const link = document.createElement("a");
  link.href = source;
  link.download = fileName;
  if (!/^blob:/i.test(source)) {
    link.target = "_blank";
    link.rel = "noopener noreferrer";
  }
  document.body.appendChild(link);
  link.click();
  link.remove();
}
