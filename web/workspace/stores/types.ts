// The records of a canvas as they are held, stored and exported.
import type { CSSProperties } from "react";
import type { Edge, Node } from "@xyflow/react";

export type TextPart = { type: "text"; text: string };
export type ImagePart = { type: "image_url"; image_url: { url: string } };
export type ContentPart = TextPart | ImagePart;
export type MessageContent = string | ContentPart[];

export interface Message {
  role: string;
  content: MessageContent;
}

export interface AttachedFile {
  name: string;
  mimeType: string;
  dataUri: string;
  sizeBytes: number;
}

export interface SavedNodeState {
  style?: CSSProperties;
  width?: number;
  height?: number;
}

/** Members any node's data may carry. */
type CommonNodeData = {
  id: string;
  title: string;
  color?: string;
  _savedState?: SavedNodeState | null;
  _savedStyle?: CSSProperties | null;
};

export type ChatNodeData = CommonNodeData & {
  messages: Message[];
  model: string;
  status?: "idle" | "error";
  errorMessage?: string;
  personaId?: string;
};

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

export type TextNodeData = CommonNodeData & { text: string };

export type FileNodeData = CommonNodeData & { label: string; file?: AttachedFile };

export type ChatFlowNode = Node<ChatNodeData, "chat">;
export type ImageFlowNode = Node<ImageNodeData, "image">;
export type TextFlowNode = Node<TextNodeData, "text">;
export type VideoFlowNode = Node<VideoNodeData, "video">;
export type FileFlowNode = Node<FileNodeData, "file">;

export type CanvasNode = ChatFlowNode | ImageFlowNode | TextFlowNode | VideoFlowNode | FileFlowNode;
export type CanvasNodeType = CanvasNode["type"];
export type CanvasEdge = Edge;

/** The stored form of one canvas, under "flow-data-" + its id. */
export interface CanvasFlowData {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

export interface CanvasMeta {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  nodesCount: number;
}
