// The shape a canvas must have before it is stored or drawn: a file from elsewhere (or a
// damaged entry) must not crash the canvas or put a script address where an image belongs.
import { isPlainObject } from "@/storage/persisted";
import type { CanvasEdge, CanvasNode } from "@/workspace/stores/types";

export type CanvasDataCheck =
  | { ok: true; nodes: CanvasNode[]; edges: CanvasEdge[] }
  | { ok: false; problem: string };

export const MISSING_LISTS = "The file is missing nodes or edges data.";

const IMAGE_URL = /^data:image\//i;
const VIDEO_URL = /^(https:|blob:|data:video\/)/i;
const DATA_URL = /^data:/i;

function quoted(id: string): string {
  return JSON.stringify(id.length > 40 ? `${id.slice(0, 40)}…` : id);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function isContentPart(part: unknown): boolean {
  if (!isPlainObject(part) || typeof part.type !== "string") return false;
  if (part.type === "text") return typeof part.text === "string";
  if (part.type === "image_url") {
    return isPlainObject(part.image_url) && typeof part.image_url.url === "string" && DATA_URL.test(part.image_url.url);
  }
  return true;
}

function isMessage(message: unknown): boolean {
  if (!isPlainObject(message) || typeof message.role !== "string") return false;
  const { content } = message;
  return typeof content === "string" || (Array.isArray(content) && content.every(isContentPart));
}

function allMatch(list: unknown, pattern: RegExp): boolean {
  return Array.isArray(list) && list.every((entry) => typeof entry === "string" && pattern.test(entry));
}

/** What is wrong with one node's data, or null. */
function dataProblem(type: string, id: string, data: Record<string, unknown>): string | null {
  if ("messages" in data && !(Array.isArray(data.messages) && data.messages.every(isMessage))) {
    return `Node ${quoted(id)} has messages that are not a list of chat messages.`;
  }
  if (type === "image" && "images" in data && !allMatch(data.images, IMAGE_URL)) {
    return `Image node ${quoted(id)} holds an image that is not an image data URL.`;
  }
  if (type === "video" && "images" in data && !allMatch(data.images, VIDEO_URL)) {
    return `Video node ${quoted(id)} holds a video address that is not https, blob or a video data URL.`;
  }
  if (type === "file" && data.file !== undefined) {
    const file = data.file;
    if (!isPlainObject(file) || typeof file.dataUri !== "string" || !DATA_URL.test(file.dataUri)) {
      return `File node ${quoted(id)} holds a file that is not a data URL.`;
    }
  }
  return null;
}

/**
 * Checks the `nodes` and `edges` of a canvas file or a stored canvas. Unknown members are kept;
 * a node without `data` gets an empty one.
 */
export function checkCanvasData(value: unknown): CanvasDataCheck {
  if (!isPlainObject(value) || !Array.isArray(value.nodes) || !Array.isArray(value.edges)) {
    return { ok: false, problem: MISSING_LISTS };
  }
  const ids = new Set<string>();
  const nodes: CanvasNode[] = [];
  for (const [index, node] of value.nodes.entries()) {
    const place = `Node ${index + 1}`;
    if (!isPlainObject(node)) return { ok: false, problem: `${place} is not an object.` };
    const { id, type, position, data } = node;
    if (typeof id !== "string" || id === "") return { ok: false, problem: `${place} has no id.` };
    if (ids.has(id)) return { ok: false, problem: `Two nodes share the id ${quoted(id)}.` };
    ids.add(id);
    if (typeof type !== "string") return { ok: false, problem: `Node ${quoted(id)} has no type.` };
    if (!isPlainObject(position) || !isFiniteNumber(position.x) || !isFiniteNumber(position.y)) {
      return { ok: false, problem: `Node ${quoted(id)} has no numeric position.` };
    }
    if (data !== undefined && !isPlainObject(data)) {
      return { ok: false, problem: `Node ${quoted(id)} has data that is not an object.` };
    }
    const problem = dataProblem(type, id, data ?? {});
    if (problem) return { ok: false, problem };
    nodes.push((data === undefined ? { ...node, data: {} } : node) as unknown as CanvasNode);
  }
  for (const [index, edge] of value.edges.entries()) {
    if (
      !isPlainObject(edge) ||
      typeof edge.id !== "string" ||
      typeof edge.source !== "string" ||
      typeof edge.target !== "string"
    ) {
      return { ok: false, problem: `Edge ${index + 1} is not an object with a text id, source and target.` };
    }
  }
  return { ok: true, nodes, edges: value.edges as CanvasEdge[] };
}
