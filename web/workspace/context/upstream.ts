// The context a node receives: the messages of every node upstream of it.
import { useCallback, useMemo } from "react";
import { useStore, type Edge, type Node, type ReactFlowState } from "@xyflow/react";
import { registeredKind } from "@/workspace/nodes/registry";
import { isPlainObject } from "@/storage/persisted";
import type { Message } from "./messages";

// Decoded file texts by data URL: the walk runs on every change of the canvas, a drag included.
const decodedTexts = new Map<string, string>();
const MAX_DECODED = 16;

/**
 * The text of a Base64 data URL read as UTF-8, a byte-order mark kept. Bytes that are not
 * UTF-8 become U+FFFD and a payload that is not Base64 gives an empty text, so a bad file never
 * breaks the node that draws its context.
 */
export function decodeDataUrlText(dataUri: string): string {
  const known = decodedTexts.get(dataUri);
  if (known !== undefined) return known;
  const payload = dataUri.split(",")[1] ?? dataUri;
  let text = "";
  try {
    const binary = atob(payload);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    text = new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes);
  } catch {
    text = "";
  }
  if (decodedTexts.size >= MAX_DECODED) decodedTexts.delete(decodedTexts.keys().next().value!);
  decodedTexts.set(dataUri, text);
  return text;
}

/**
 * The messages one node passes downstream: data that carries a text passes it on, data that
 * carries messages a copy of them, whatever the node's type; anything else is the node kind's
 * own rule (nothing for a kind without one).
 */
export function nodeToMessages(node: Node | undefined): Message[] {
  const data = node?.data;
  if (!node || !isPlainObject(data)) return [];
  if (typeof data.text === "string") return [{ role: "user", content: data.text }];
  if (Array.isArray(data.messages)) return [...(data.messages as Message[])];
  return registeredKind(node.type)?.context?.(node) ?? [];
}

/**
 * Depth first against the edges, in edge-list order: a node's own inputs come before it, each
 * node counts once, edges from missing nodes are skipped. The start node is not marked, so a
 * cycle back to it brings in its own messages.
 */
export function collectUpstreamMessages(nodeId: string, nodes: readonly Node[], edges: readonly Edge[]): Message[] {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const inputs = new Map<string, Node[]>();
  for (const edge of edges) {
    const source = byId.get(edge.source);
    if (!source) continue;
    const list = inputs.get(edge.target);
    if (list) list.push(source);
    else inputs.set(edge.target, [source]);
  }
  const visited = new Set<string>();
  const result: Message[] = [];
  // An explicit stack: a long chain of nodes must not exhaust the call stack.
  const stack: Array<{ sources: Node[]; next: number; node?: Node }> = [{ sources: inputs.get(nodeId) ?? [], next: 0 }];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.next < frame.sources.length) {
      const source = frame.sources[frame.next++];
      if (visited.has(source.id)) continue;
      visited.add(source.id);
      stack.push({ sources: inputs.get(source.id) ?? [], next: 0, node: source });
    } else {
      stack.pop();
      if (frame.node) result.push(...nodeToMessages(frame.node));
    }
  }
  return result;
}

/** Every node id an edge path leads from into `nodeId`, found from the edges alone. */
function upstreamCandidates(nodeId: string, edges: readonly Edge[]): string[] {
  const sourcesOf = new Map<string, string[]>();
  for (const edge of edges) {
    const list = sourcesOf.get(edge.target);
    if (list) list.push(edge.source);
    else sourcesOf.set(edge.target, [edge.source]);
  }
  const seen = new Set<string>();
  const pending = [nodeId];
  while (pending.length > 0) {
    for (const source of sourcesOf.get(pending.pop()!) ?? []) {
      if (seen.has(source)) continue;
      seen.add(source);
      pending.push(source);
    }
  }
  return [...seen];
}

function sameNodes(a: readonly (Node | undefined)[], b: readonly (Node | undefined)[]): boolean {
  return a.length === b.length && a.every((node, i) => node?.data === b[i]?.data && node?.type === b[i]?.type);
}

/**
 * The upstream context of a node on the enclosing canvas. The edges are walked again only when
 * they change; otherwise only the nodes upstream are looked at, and a change of any other node
 * (a drag step, a streamed piece) neither recomputes nor renders the caller again.
 */
export function useUpstreamContext(nodeId: string): Message[] {
  const edges = useStore((state) => state.edges);
  const candidates = useMemo(() => upstreamCandidates(nodeId, edges), [nodeId, edges]);
  const sources = useStore(
    useCallback((state: ReactFlowState) => candidates.map((id) => state.nodeLookup.get(id)?.internals.userNode), [candidates]),
    sameNodes,
  );
  return useMemo(
    () => collectUpstreamMessages(nodeId, sources.filter((node): node is Node => node !== undefined), edges),
    [nodeId, sources, edges],
  );
}
