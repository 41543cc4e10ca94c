// The media node kinds, registered by the app's root.
import type { Node } from "@xyflow/react";
import { Image, Video } from "lucide-react";
import { plainFrame } from "@/workspace/nodes/frames";
import type { AnyNodeKind, NodeKind } from "@/workspace/nodes/registry";
import { isPlainObject } from "@/storage/persisted";
import { allAccepted, quoted } from "@/workspace/canvasFiles/validate";
import type { Message } from "@/workspace/context/messages";
import type { CommonNodeData } from "@/workspace/stores/types";
import { ImageNode } from "./ImageNode";
import { VideoNode } from "./VideoNode";

export type MediaStatus = "idle" | "generating" | "error";

export type ImageNodeData = CommonNodeData & {
  prompt: string;
  images: string[];
  model: string;
  status: MediaStatus;
  errorMessage?: string;
};

export type VideoNodeData = CommonNodeData & {
  prompt: string;
  videos: string[];
  images?: string[];
  model: string;
  status: MediaStatus;
  errorMessage?: string;
};

export type ImageFlowNode = Node<ImageNodeData, "image">;
export type VideoFlowNode = Node<VideoNodeData, "video">;

declare module "@/workspace/nodes/registry" {
  interface NodeKindData {
    image: ImageNodeData;
    video: VideoNodeData;
  }
}

const MEDIA_SIZE = { width: 384, height: 397 };

const IMAGE_URL = /^data:image\//i;
const VIDEO_URL = /^(https:|blob:|data:video\/)/i;

function imageDataProblem(id: string, data: Record<string, unknown>): string | null {
  if (!("images" in data) || allAccepted(data.images, IMAGE_URL)) return null;
  return `Image node ${quoted(id)} holds an image that is not an image data URL.`;
}

// A video node keeps its videos' addresses in `images`.
function videoDataProblem(id: string, data: Record<string, unknown>): string | null {
  if (!("images" in data) || allAccepted(data.images, VIDEO_URL)) return null;
  return `Video node ${quoted(id)} holds a video address that is not https, blob or a video data URL.`;
}

/** The latest image with its prompt, once the node has one. */
function imageContextMessages(node: Node): Message[] {
  const { data } = node;
  if (!isPlainObject(data) || !Array.isArray(data.images) || data.images.length === 0) return [];
  const prompt = typeof data.prompt === "string" && data.prompt ? data.prompt : "Generated Image";
  return [
    {
      role: "user",
      content: [
        { type: "text", text: `[Context Image] Prompt: ${prompt}` },
        { type: "image_url", image_url: { url: String(data.images[data.images.length - 1]) } },
      ],
    },
  ];
}

const imageKind: NodeKind<"image"> = {
  type: "image",
  component: ImageNode,
  size: MEDIA_SIZE,
  minSize: MEDIA_SIZE,
  minimizedSize: MEDIA_SIZE,
  defaults: () => ({ title: "Image Gen", prompt: "", images: [], model: "gemini-2.5-flash-image", status: "idle" }),
  frame: {
    ...plainFrame("Image Gen"),
    headerIcon: { glyph: Image, className: "text-purple-400" },
    copyTitleBase: "Image",
    dialogDescription: "Permanently delete this image node?",
  },
  menu: { label: "Image Node", icon: <Image className="w-4 h-4" />, order: 50 },
  context: imageContextMessages,
  dataProblem: imageDataProblem,
};

const videoKind: NodeKind<"video"> = {
  type: "video",
  component: VideoNode,
  size: MEDIA_SIZE,
  minSize: MEDIA_SIZE,
  minimizedSize: MEDIA_SIZE,
  defaults: () => ({ title: "Video Gen", prompt: "", videos: [], model: "veo-2.0-generate-001", status: "idle" }),
  frame: {
    ...plainFrame("Video Gen"),
    headerIcon: { glyph: Video, className: "text-red-500" },
    copyTitleBase: "Video",
    dialogDescription: "Permanently delete this video node?",
  },
  menu: { label: "Video Node", icon: <Video className="w-4 h-4" />, order: 60 },
  dataProblem: videoDataProblem,
};

export const mediaNodeKinds: readonly AnyNodeKind[] = [imageKind, videoKind];
