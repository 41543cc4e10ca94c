// The open canvas: its nodes and edges, and the one place that changes and saves them.
import { addEdge, type Connection } from "@xyflow/react";
import { v4 as uuidv4 } from "uuid";
import { create } from "zustand";
import { onBeforeClose } from "@/bridge/native";
import { NO_UNSHOWN, readStoredCanvas, type UnshownRecords } from "@/workspace/canvasFiles/validate";
import { readStorage, removeStorage, writeStorage } from "@/storage/storage";
import { nodeKind } from "@/workspace/nodes/registry";
import type { CanvasEdge, CanvasNode } from "./types";

/** A trailing write of coalesced changes happens at most this long after the first of them. */
export const COALESCE_MS = 250;

export function flowDataKey(canvasId: string): string {
  return `flow-data-${canvasId}`;
}

/** Where a canvas's stored text that could not be read waits until the user exports or discards it. */
export function unreadableDataKey(canvasId: string): string {
  return `unreadable-flow-data-${canvasId}`;
}

/**
 * A stored text of the open canvas that could not be read as a canvas. `keptAside`: it is held
 * under its own key, so the canvas saves as usual; otherwise (no room for a copy) it is still
 * the canvas's entry, and nothing of the canvas is written until the user has chosen.
 */
export interface UnreadableData {
  text: string;
  keptAside: boolean;
}

type ListUpdate<T> = T[] | ((current: T[]) => T[]);

export interface SetNodesOptions {
  /**
   * The change is one step of a drag or resize: its write may be delayed and merged with the
   * following steps (at most COALESCE_MS). Anything else is written at once.
   */
  coalesce?: boolean;
}

export interface CanvasFlowState {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  currentCanvasId: string | null;
  /** What the open canvas's entry holds that the view cannot draw; written back with every save. */
  unshown: UnshownRecords;
  /** The open canvas's stored text that could not be read, until the user exports or discards it. */
  unreadable: UnreadableData | null;
  setNodes: (update: ListUpdate<CanvasNode>, options?: SetNodesOptions) => void;
  setEdges: (update: ListUpdate<CanvasEdge>) => void;
  /** Adds a node of the registered kind of `type` (the fallback kind for any other type). */
  addNode: (type: string, x: number, y: number) => string;
  /** A chat node: what the toolbar's Add Node and a connection dropped on the pane make. */
  addChatNode: (x: number, y: number) => string;
  updateNodeTitle: (nodeId: string, title: string) => void;
  loadCanvas: (canvasId: string) => void;
  saveCanvas: () => void;
  /** Forgets the open canvas's unreadable text (the user exported it or chose to drop it). */
  discardUnreadable: () => void;
}

function applyUpdate<T>(update: ListUpdate<T>, current: T[]): T[] {
  return typeof update === "function" ? update(current) : update;
}

function newNode(type: string, x: number, y: number): CanvasNode {
  const kind = nodeKind(type);
  const id = uuidv4();
  return { id, type: kind.type, position: { x, y }, data: { id, ...kind.defaults() }, style: { ...kind.size } } as CanvasNode;
}

let pendingSave: { canvasId: string; timer: ReturnType<typeof setTimeout> | null } | null = null;
let saveHolds = 0;

function cancelPendingSave(): void {
  if (pendingSave?.timer) clearTimeout(pendingSave.timer);
  pendingSave = null;
}

/** The stored text of a canvas: its drawn records, then those it holds but cannot draw. */
export function canvasEntryText(nodes: readonly CanvasNode[], edges: readonly CanvasEdge[], unshown: UnshownRecords = NO_UNSHOWN): string {
  return JSON.stringify({
    nodes: unshown.nodes.length > 0 ? [...nodes, ...unshown.nodes] : nodes,
    edges: unshown.edges.length > 0 ? [...edges, ...unshown.edges] : edges,
  });
}

function writeOpenCanvas(): void {
  cancelPendingSave();
  const { currentCanvasId, nodes, edges, unshown, unreadable } = useCanvasFlowStore.getState();
  if (!currentCanvasId) return;
  // The entry is the only copy of text nobody could read yet: it is not replaced unasked.
  if (unreadable && !unreadable.keptAside) return;
  writeStorage(flowDataKey(currentCanvasId), canvasEntryText(nodes, edges, unshown), { canvasId: currentCanvasId });
}

function scheduleSave(): void {
  const { currentCanvasId } = useCanvasFlowStore.getState();
  if (!currentCanvasId) return;
  if (pendingSave?.canvasId === currentCanvasId) return;
  flushCanvasSave();
  pendingSave = { canvasId: currentCanvasId, timer: saveHolds > 0 ? null : setTimeout(flushCanvasSave, COALESCE_MS) };
}

/**
 * While held, coalesced changes wait for the last release instead of a timer: a streamed answer
 * is saved once at its end, not once per interval with the whole canvas, and so is a title that
 * comes meanwhile. Other discrete changes, a canvas switch, pagehide and the window's close
 * still write at once.
 */
export function holdCoalescedSaves(): () => void {
  saveHolds++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    saveHolds--;
    if (saveHolds === 0) flushCanvasSave();
  };
}

/** Writes a delayed save now, if one is pending. */
export function flushCanvasSave(): void {
  if (!pendingSave) return;
  const { canvasId } = pendingSave;
  cancelPendingSave();
  // A save bound to a canvas that is no longer loaded is dropped; switching flushes first.
  if (useCanvasFlowStore.getState().currentCanvasId === canvasId) writeOpenCanvas();
}

export const useCanvasFlowStore = create<CanvasFlowState>()((set, get) => {
  const commit = (change: (state: CanvasFlowState) => Partial<CanvasFlowState>, coalesce = false) => {
    const state = get();
    const next = change(state);
    // An updater that hands back the very lists it was given changed nothing: no render, no write.
    if (Object.entries(next).every(([key, value]) => Object.is(value, state[key as keyof CanvasFlowState]))) return;
    set(next);
    if (coalesce) scheduleSave();
    else writeOpenCanvas();
  };
  const add = (node: CanvasNode) => {
    commit((state) => ({ nodes: [...state.nodes, node] }));
    return node.id;
  };

  return {
    nodes: [],
    edges: [],
    currentCanvasId: null,
    unshown: NO_UNSHOWN,
    unreadable: null,
    setNodes: (update, options) =>
      commit((state) => ({ nodes: applyUpdate(update, state.nodes) }), options?.coalesce === true),
    setEdges: (update) => commit((state) => ({ edges: applyUpdate(update, state.edges) })),
    addNode: (type, x, y) => add(newNode(type, x, y)),
    addChatNode: (x, y) => add(newNode("chat", x, y)),
    // A title that comes while an answer streams is saved with the answer.
    updateNodeTitle: (nodeId, title) =>
      commit(
        (state) => ({
          nodes: state.nodes.map((node) =>
            node.id === nodeId ? ({ ...node, data: { ...node.data, title } } as CanvasNode) : node,
          ),
        }),
        saveHolds > 0,
      ),
    loadCanvas: (canvasId) => {
      flushCanvasSave();
      set({ ...readCanvasData(canvasId), currentCanvasId: canvasId });
    },
    saveCanvas: () => {
      if (get().currentCanvasId) writeOpenCanvas();
    },
    discardUnreadable: () => {
      const { currentCanvasId, unreadable } = get();
      if (!currentCanvasId || !unreadable) return;
      if (unreadable.keptAside) {
        removeStorage(unreadableDataKey(currentCanvasId));
        set({ unreadable: null });
        return;
      }
      // The entry itself was unreadable; an older text kept aside, if any, is told about next.
      set({ unreadable: keptAside(currentCanvasId) });
      writeOpenCanvas();
    },
  };
});

type LoadedCanvas = Pick<CanvasFlowState, "nodes" | "edges" | "unshown" | "unreadable">;

function keptAside(canvasId: string): UnreadableData | null {
  const text = readStorage(unreadableDataKey(canvasId));
  return text === null ? null : { text, keptAside: true };
}

/** An entry that is no canvas opens empty; its text is copied under a key of its own first. */
function unreadableEntry(canvasId: string, text: string, error: unknown): LoadedCanvas {
  console.error("Corrupt save file", error);
  const earlier = readStorage(unreadableDataKey(canvasId));
  const stored = earlier === text || (earlier === null && writeStorage(unreadableDataKey(canvasId), text).ok);
  return { nodes: [], edges: [], unshown: NO_UNSHOWN, unreadable: { text, keptAside: stored } };
}

function readCanvasData(canvasId: string): LoadedCanvas {
  const text = readStorage(flowDataKey(canvasId));
  if (!text) return { nodes: [], edges: [], unshown: NO_UNSHOWN, unreadable: keptAside(canvasId) };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return unreadableEntry(canvasId, text, error);
  }
  const read = readStoredCanvas(parsed);
  if (!read.ok) return unreadableEntry(canvasId, text, new Error(read.problem));
  for (const problem of read.problems) console.error("Corrupt save file", new Error(problem));
  return { nodes: read.nodes, edges: read.edges, unshown: read.unshown, unreadable: keptAside(canvasId) };
}

/**
 * True while `canvasId` is the canvas loaded in the store. Work that finishes later (a title,
 * an image, a file read) captures the id when it starts and checks it here before it lands.
 */
export function isCanvasOpen(canvasId: string | null | undefined): canvasId is string {
  return !!canvasId && useCanvasFlowStore.getState().currentCanvasId === canvasId;
}

/** Unloads `canvasId` if it is loaded, dropping any delayed save: used when it is deleted. */
export function unloadCanvas(canvasId: string): void {
  if (useCanvasFlowStore.getState().currentCanvasId !== canvasId) return;
  cancelPendingSave();
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null, unshown: NO_UNSHOWN, unreadable: null });
}

/** The edge list with a pulse edge for `connection`, unless one already joins the two nodes. */
export function connectNodes(
  edges: CanvasEdge[],
  connection: Pick<Connection, "source" | "target"> & Partial<Connection>,
  extra: { animated?: boolean } = {},
): CanvasEdge[] {
  const edge = { sourceHandle: null, targetHandle: null, ...connection, type: "pulse", ...extra };
  return addEdge(edge as Connection, edges);
}

if (typeof window !== "undefined") {
  window.addEventListener("pagehide", flushCanvasSave);
  onBeforeClose(flushCanvasSave);
}
