// The conversation's node kinds, registered by the app's root.
import type { Node } from "@xyflow/react";
import { MessageSquare } from "lucide-react";
import type { Message } from "@/workspace/context/messages";
import { plainFrame } from "@/workspace/nodes/frames";
import type { AnyNodeKind, NodeKind } from "@/workspace/nodes/registry";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import type { CommonNodeData } from "@/workspace/stores/types";
import { ChatNode } from "./ChatNode";
import { ChatSidebar } from "./ChatSidebar";

export type ChatNodeData = CommonNodeData & {
  messages: Message[];
  model: string;
  status?: "idle" | "error";
  errorMessage?: string;
  personaId?: string;
};

export type ChatFlowNode = Node<ChatNodeData, "chat">;

declare module "@/workspace/nodes/registry" {
  interface NodeKindData {
    chat: ChatNodeData;
  }
}

/** The model of a new chat node when the settings name none. */
export const FALLBACK_CHAT_MODEL = "gemini-2.5-flash";

const CHAT_SIZE = { width: 384, height: 397 };

const chatKind: NodeKind<"chat"> = {
  type: "chat",
  component: ChatNode,
  size: CHAT_SIZE,
  minSize: CHAT_SIZE,
  minimizedSize: CHAT_SIZE,
  defaults: () => ({
    title: "Untitled",
    messages: [],
    model: useSettingsStore.getState().defaultModelId || FALLBACK_CHAT_MODEL,
  }),
  frame: { ...plainFrame("Untitled"), dialogDescription: (title) => `Permanently delete "${title}"?` },
  menu: { label: "Chat Node", icon: <MessageSquare className="w-4 h-4" />, order: 10 },
  sidebar: ChatSidebar,
};

export const conversationNodeKinds: readonly AnyNodeKind[] = [chatKind];
