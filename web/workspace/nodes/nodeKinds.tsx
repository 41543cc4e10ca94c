// The workspace's own node kinds: the text prompt and the attached file.
import type { Node } from "@xyflow/react";
import { FileText, Type } from "lucide-react";
import { DATA_URL, quoted } from "@/workspace/canvasFiles/validate";
import { decodeDataUrlText } from "@/workspace/context/upstream";
import { isPlainObject } from "@/storage/persisted";
import type { Message } from "@/workspace/context/messages";
import type { CommonNodeData } from "@/workspace/stores/types";
import { FileNode } from "./FileNode";
import { FILE_FRAME, TEXT_FRAME } from "./frames";
import type { AnyNodeKind, NodeKind } from "./registry";
import { TextNode } from "./TextNode";

export type TextNodeData = CommonNodeData & { text: string };

export interface AttachedFile {
  name: string;
  mimeType: string;
  dataUri: string;
  sizeBytes: number;
}

export type FileNodeData = CommonNodeData & { label: string; file?: AttachedFile };

export type TextFlowNode = Node<TextNodeData, "text">;
export type FileFlowNode = Node<FileNodeData, "file">;

declare module "./registry" {
  interface NodeKindData {
    text: TextNodeData;
    file: FileNodeData;
  }
}

const TEXT_FILE_TYPES = /^text\/|^application\/json$/;

/** A text file as its text, any other file as its data URL, each under its name. */
function fileContextMessages(node: Node): Message[] {
  const { data } = node;
  if (!isPlainObject(data) || !isPlainObject(data.file)) return [];
  const { file } = data;
  const name = typeof data.label === "string" && data.label ? data.label : String(file.name ?? "");
  const dataUri = typeof file.dataUri === "string" ? file.dataUri : "";
  if (typeof file.mimeType === "string" && TEXT_FILE_TYPES.test(file.mimeType)) {
    return [{ role: "user", content: `[File: ${name}]\n\n${decodeDataUrlText(dataUri)}` }];
  }
  return [
    {
      role: "user",
      content: [
        { type: "text", text: `[File: ${name}]` },
        { type: "image_url", image_url: { url: dataUri } },
      ],
    },
  ];
}

const textKind: NodeKind<"text"> = {
  type: "text",
  component: TextNode,
  size: { width: 384, height: 248 },
  minSize: { width: 384, height: 248 },
  minimizedSize: { width: 320, height: 160 },
  defaults: () => ({ title: "Text Prompt", text: "" }),
  frame: TEXT_FRAME,
  menu: { label: "Text Node", icon: <Type className="w-4 h-4" />, order: 20 },
};

function fileDataProblem(id: string, data: Record<string, unknown>): string | null {
  const { file } = data;
  if (file === undefined || (isPlainObject(file) && typeof file.dataUri === "string" && DATA_URL.test(file.dataUri))) return null;
  return `File node ${quoted(id)} holds a file that is not a data URL.`;
}

const fileKind: NodeKind<"file"> = {
  type: "file",
  component: FileNode,
  size: { width: 320, height: 220 },
  minSize: { width: 280, height: 180 },
  minimizedSize: { width: 320, height: 220 },
  defaults: () => ({ title: "File", label: "" }),
  frame: FILE_FRAME,
  menu: { label: "File Node", icon: <FileText className="w-4 h-4" />, order: 70 },
  context: fileContextMessages,
  dataProblem: fileDataProblem,
};

export const workspaceNodeKinds: readonly AnyNodeKind[] = [textKind, fileKind];
