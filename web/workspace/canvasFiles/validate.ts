// The shape a canvas must have before it is stored or drawn: a file from elsewhere (or a
// damaged entry) must not crash the canvas or put a script address where an image belongs.
import { originOf, providerOrigins } from "@/providers/origins";
import { isPlainObject } from "@/storage/persisted";
import { registeredKind } from "@/workspace/nodes/registry";
import type { CanvasEdge, CanvasNode } from "@/workspace/stores/types";

export type CanvasDataCheck =
  | { ok: true; nodes: CanvasNode[]; edges: CanvasEdge[] }
  | { ok: false; problem: string };

export const MISSING_LISTS = "The file is missing nodes or edges data.";

/**
 * The most nodes and edges an imported canvas may hold: about what opens within a few seconds
 * in the app's web view (measured: 750 empty text nodes about 3 s, 1,000 about 6 s; 500 nodes
 * of text and file nodes with 1,500 drawn edges about 5 s, on a loaded machine).
 */
export const MAX_CANVAS_NODES = 500;
export const MAX_CANVAS_EDGES = 1500;

/** Whether a canvas holds more nodes or edges than an import may. */
export function exceedsCanvasLimits(nodeCount: number, edgeCount: number): boolean {
  return nodeCount > MAX_CANVAS_NODES || edgeCount > MAX_CANVAS_EDGES;
}

/**
 * What the user is told when a stored canvas holds more than an import may: it still opens
 * (it was built here, and nothing of it is dropped), but slowly. Null for a canvas within the limits.
 */
export function largeCanvasNotice(nodeCount: number, edgeCount: number): string | null {
  if (!exceedsCanvasLimits(nodeCount, edgeCount)) return null;
  return `This canvas holds ${nodeCount} nodes and ${edgeCount} edges, more than the app opens within a few seconds (${MAX_CANVAS_NODES} nodes, ${MAX_CANVAS_EDGES} edges): it may be slow to draw and to respond.`;
}

/** What a check does with a rendered field of the wrong type: refuse the file, or drop the field. */
export type FieldPolicy = "refuse" | "drop";

// Data members the nodes show as text: anything else there would break their drawing.
const TEXT_FIELDS = ["title", "label", "text", "prompt", "model", "errorMessage", "personaId"] as const;
const FILE_TEXT_FIELDS = ["name", "mimeType"] as const;
// The style members the app writes; any other (a background with url(...), say) could make the
// page reach a host or cover the canvas.
const STYLE_MEMBERS = new Set(["width", "height"]);
// Edge members the app never writes and the view would apply to the drawing.
const EDGE_STYLE_MEMBERS = ["style", "labelStyle", "labelBgStyle", "domAttributes"] as const;

export const DATA_URL = /^data:/i;

/** A node id as a problem text names it: quoted, and cut short when long. */
export function quoted(id: string): string {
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

/** Whether `address` is on the origin of a provider the page talks to (a test build's stand-ins included). */
function fromProvider(address: string, origins: ReadonlySet<string>): boolean {
  const origin = originOf(address);
  return origin !== null && origins.has(origin);
}

/** Every entry a text that `pattern` matches or that a provider handed out. */
export function allAccepted(list: unknown, pattern: RegExp): boolean {
  if (!Array.isArray(list)) return false;
  let origins: ReadonlySet<string> | null = null;
  return list.every((entry) => {
    if (typeof entry !== "string") return false;
    if (pattern.test(entry)) return true;
    origins ??= new Set(providerOrigins());
    return fromProvider(entry, origins);
  });
}

/** `style` with only the members the app writes; the same object when nothing goes. */
function appStyle(style: unknown): Record<string, unknown> | undefined {
  if (!isPlainObject(style)) return undefined;
  const entries = Object.entries(style);
  const kept = entries.filter(([key, value]) => STYLE_MEMBERS.has(key) && isFiniteNumber(value));
  return kept.length === entries.length ? style : Object.fromEntries(kept);
}

/** A saved size record (Minimize All's) with its style cut down the same way. */
function appSavedState(saved: unknown): unknown {
  if (!isPlainObject(saved) || saved.style === undefined) return saved;
  const style = appStyle(saved.style);
  return style === saved.style ? saved : { ...saved, style };
}

/**
 * The node without what the app never writes and the view would act on: attributes for its
 * element, style members other than its size (also in the sizes Minimize All saved).
 */
function withoutForeignMembers(node: Record<string, unknown>, data: Record<string, unknown>): Record<string, unknown> {
  const { domAttributes: _dropped, ...rest } = node;
  const cleaned: Record<string, unknown> = "domAttributes" in node ? rest : { ...node };
  if (cleaned.style !== undefined) {
    const style = appStyle(cleaned.style);
    if (style === undefined) delete cleaned.style;
    else cleaned.style = style;
  }
  const saved = appSavedState(data._savedState);
  const savedStyle = data._savedStyle == null ? data._savedStyle : appStyle(data._savedStyle) ?? null;
  cleaned.data = saved === data._savedState && savedStyle === data._savedStyle ? data : { ...data, _savedState: saved, _savedStyle: savedStyle };
  return cleaned;
}

/** The rendered fields of a node's data of the wrong type, as "title", "file name" and so on. */
function badTextFields(data: Record<string, unknown>): string[] {
  const bad: string[] = TEXT_FIELDS.filter((key) => data[key] !== undefined && !(key === "title" && data[key] === null) && typeof data[key] !== "string");
  if (isPlainObject(data.file)) {
    const { file } = data;
    for (const key of FILE_TEXT_FIELDS) if (file[key] !== undefined && typeof file[key] !== "string") bad.push(`file ${key}`);
    if (file.sizeBytes !== undefined && !isFiniteNumber(file.sizeBytes)) bad.push("file sizeBytes");
  }
  return bad;
}

/** The data with the fields `badTextFields` names removed. */
function withoutFields(data: Record<string, unknown>, bad: string[]): Record<string, unknown> {
  const repaired = { ...data };
  for (const field of bad) {
    if (field.startsWith("file ") && isPlainObject(repaired.file)) {
      const file = { ...repaired.file };
      delete file[field.slice(5)];
      repaired.file = file;
    } else {
      delete repaired[field];
    }
  }
  return repaired;
}

/**
 * What is wrong with one node's data for a canvas to hold it, or null: the rule for a stored
 * canvas, an imported file and every change a node makes to its own data. Messages pass on
 * whatever the type, so every node's are checked; the rest is the node kind's own rule.
 */
export function nodeDataProblem(type: string, id: string, data: Record<string, unknown>): string | null {
  if ("messages" in data && !(Array.isArray(data.messages) && data.messages.every(isMessage))) {
    return `Node ${quoted(id)} has messages that are not a list of chat messages.`;
  }
  return registeredKind(type)?.dataProblem?.(id, data) ?? null;
}

type NodeCheck = { ok: true; node: CanvasNode } | { ok: false; problem: string };
type EdgeCheck = { ok: true; edge: CanvasEdge } | { ok: false; problem: string };

/** One node of a canvas, checked against the ids of the nodes taken before it. */
function checkNode(node: unknown, index: number, ids: ReadonlySet<string>, fields: FieldPolicy): NodeCheck {
  const place = `Node ${index + 1}`;
  if (!isPlainObject(node)) return { ok: false, problem: `${place} is not an object.` };
  const { id, type, position, data } = node;
  if (typeof id !== "string" || id === "") return { ok: false, problem: `${place} has no id.` };
  if (ids.has(id)) return { ok: false, problem: `Two nodes share the id ${quoted(id)}.` };
  if (typeof type !== "string") return { ok: false, problem: `Node ${quoted(id)} has no type.` };
  if (!isPlainObject(position) || !isFiniteNumber(position.x) || !isFiniteNumber(position.y)) {
    return { ok: false, problem: `Node ${quoted(id)} has no numeric position.` };
  }
  if (data !== undefined && !isPlainObject(data)) {
    return { ok: false, problem: `Node ${quoted(id)} has data that is not an object.` };
  }
  const problem = nodeDataProblem(type, id, data ?? {});
  if (problem) return { ok: false, problem };
  let checkedData = data ?? {};
  const bad = badTextFields(checkedData);
  if (bad.length > 0) {
    if (fields === "refuse") {
      const expected = bad[0] === "file sizeBytes" ? "a number" : "a text";
      return { ok: false, problem: `Node ${quoted(id)} has a ${bad[0]} that is not ${expected}.` };
    }
    console.warn(`Node ${quoted(id)}: dropped ${bad.join(", ")}, which could not be shown.`);
    checkedData = withoutFields(checkedData, bad);
  }
  const cleaned = withoutForeignMembers(node, checkedData);
  const unchanged = cleaned.data === data && Object.keys(cleaned).length === Object.keys(node).length && cleaned.style === node.style;
  return { ok: true, node: (unchanged ? node : cleaned) as unknown as CanvasNode };
}

function checkEdge(edge: unknown, index: number): EdgeCheck {
  if (!isPlainObject(edge) || typeof edge.id !== "string" || typeof edge.source !== "string" || typeof edge.target !== "string") {
    return { ok: false, problem: `Edge ${index + 1} is not an object with a text id, source and target.` };
  }
  const foreign = EDGE_STYLE_MEMBERS.filter((key) => key in edge);
  const badLabel = edge.label !== undefined && typeof edge.label !== "string";
  if (foreign.length === 0 && !badLabel) return { ok: true, edge: edge as unknown as CanvasEdge };
  const cleaned: Record<string, unknown> = { ...edge };
  for (const key of foreign) delete cleaned[key];
  if (badLabel) delete cleaned.label;
  return { ok: true, edge: cleaned as unknown as CanvasEdge };
}

/**
 * Checks the `nodes` and `edges` of a canvas file or a stored canvas. Unknown members are kept,
 * except those the view would apply to the page that the app never writes; a node without
 * `data` gets an empty one. A rendered field that is not a text refuses the canvas or is
 * dropped, as `fields` says.
 */
export function checkCanvasData(value: unknown, fields: FieldPolicy = "refuse"): CanvasDataCheck {
  if (!isPlainObject(value) || !Array.isArray(value.nodes) || !Array.isArray(value.edges)) {
    return { ok: false, problem: MISSING_LISTS };
  }
  const ids = new Set<string>();
  const nodes: CanvasNode[] = [];
  for (const [index, node] of value.nodes.entries()) {
    const checked = checkNode(node, index, ids, fields);
    if (!checked.ok) return checked;
    ids.add(checked.node.id);
    nodes.push(checked.node);
  }
  const edges: CanvasEdge[] = [];
  for (const [index, edge] of value.edges.entries()) {
    const checked = checkEdge(edge, index);
    if (!checked.ok) return checked;
    edges.push(checked.edge);
  }
  return { ok: true, nodes, edges };
}

/** Stored records the canvas cannot draw, kept as they were stored so that every save writes them back. */
export interface UnshownRecords {
  nodes: readonly unknown[];
  edges: readonly unknown[];
}

export const NO_UNSHOWN: UnshownRecords = Object.freeze({ nodes: Object.freeze([]), edges: Object.freeze([]) });

export type StoredCanvasRead =
  | { ok: true; nodes: CanvasNode[]; edges: CanvasEdge[]; unshown: UnshownRecords; problems: string[] }
  | { ok: false; problem: string };

/**
 * Reads a stored canvas as the check above does, except that a node or edge it would refuse is
 * set apart, unchanged, instead of refusing the canvas; so is an edge that joins a node set
 * apart (its end is not drawn). Only a value without the two lists is refused.
 */
export function readStoredCanvas(value: unknown): StoredCanvasRead {
  if (!isPlainObject(value) || !Array.isArray(value.nodes) || !Array.isArray(value.edges)) {
    return { ok: false, problem: MISSING_LISTS };
  }
  const ids = new Set<string>();
  const nodes: CanvasNode[] = [];
  const unshownNodes: unknown[] = [];
  const unshownIds = new Set<string>();
  const problems: string[] = [];
  for (const [index, node] of value.nodes.entries()) {
    const checked = checkNode(node, index, ids, "drop");
    if (checked.ok) {
      ids.add(checked.node.id);
      nodes.push(checked.node);
      continue;
    }
    problems.push(checked.problem);
    unshownNodes.push(node);
    if (isPlainObject(node) && typeof node.id === "string") unshownIds.add(node.id);
  }
  for (const id of ids) unshownIds.delete(id);
  const edges: CanvasEdge[] = [];
  const unshownEdges: unknown[] = [];
  for (const [index, edge] of value.edges.entries()) {
    const checked = checkEdge(edge, index);
    if (checked.ok && !unshownIds.has(checked.edge.source) && !unshownIds.has(checked.edge.target)) {
      edges.push(checked.edge);
      continue;
    }
    if (!checked.ok) problems.push(checked.problem);
    unshownEdges.push(edge);
  }
  const unshown = unshownNodes.length === 0 && unshownEdges.length === 0 ? NO_UNSHOWN : { nodes: unshownNodes, edges: unshownEdges };
  return { ok: true, nodes, edges, unshown, problems };
}
