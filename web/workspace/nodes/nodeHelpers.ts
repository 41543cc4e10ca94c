// Page helpers shared by the node components: the colour choices of the node menu, the text
// form of upstream messages, and the token count of one message content.
import type { Message } from "@/workspace/context/messages";

export { countContentTokens } from "@/workspace/context/tokens";

export const NODE_COLORS = [
  { name: "Default", value: "" },
  { name: "Purple", value: "#a855f7" },
  { name: "Blue", value: "#3b82f6" },
  { name: "Green", value: "#22c55e" },
  { name: "Yellow", value: "#eab308" },
  { name: "Red", value: "#ef4444" },
  { name: "Orange", value: "#f97316" },
] as const;

/** The swatch of the default colour, which draws no colour of its own on the node. */
export const DEFAULT_SWATCH = "linear-gradient(135deg, #ec4899 0%, #8b5cf6 100%)";

function contentText(content: unknown): string {
  if (typeof content === "string") return content;
  if (!Array.isArray(content)) return "";
  return content
    .filter((part): part is { type: "text"; text: unknown } => typeof part === "object" && part !== null && part.type === "text")
    .map((part) => (typeof part.text === "string" ? part.text : ""))
    .join(" ");
}

/** One "[ROLE]: text" line per message; image parts leave nothing. */
export function formatContext(messages: readonly Message[]): string {
  return messages.map((message) => `[${String(message.role).toUpperCase()}]: ${contentText(message.content)}`).join("\n");
}
