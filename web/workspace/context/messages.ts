// The messages a node passes downstream and a chat holds: the providers' chat format, text
// parts and images by data URL.
export type TextPart = { type: "text"; text: string };
export type ImagePart = { type: "image_url"; image_url: { url: string } };
export type ContentPart = TextPart | ImagePart;
export type MessageContent = string | ContentPart[];

export interface Message {
  role: string;
  content: MessageContent;
}
