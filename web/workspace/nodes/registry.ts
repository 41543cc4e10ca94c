// One record per node kind: everything the canvas needs to create, draw, menu, minimize and read
// the context of a node of that type.
//
// A folder adds a kind in its nodeKinds.tsx: the kind's data type, named in `NodeKindData`, and its
// `NodeKind` record in the list the file exports (for example `conversationNodeKinds` in
// web/conversation/nodeKinds.tsx); the app's root registers every folder's list once, before the
// first render (web/app/nodeKinds.ts). The workspace reads kinds only through this module and
// never imports another folder's nodes.
import type { ComponentType, ReactNode } from "react";
import type { Node, NodeTypes } from "@xyflow/react";
import type { Message } from "@/workspace/context/messages";
import type { CanvasNodeType } from "@/workspace/stores/types";
import { withErrorBox } from "./NodeErrorBoundary";

/**
 * The data of a node by its type. Each kind's folder adds its own next to its record, by
 * declaration merging:
 *
 *     declare module "@/workspace/nodes/registry" {
 *       interface NodeKindData { chat: ChatNodeData }
 *     }
 *
 * and the canvas's node type (CanvasNode) is made of these.
 */
export interface NodeKindData {}

export interface NodeSize {
  width: number;
  height: number;
}

/** The texts and classes of the frame around a node (header, menu, delete dialog). */
export interface FrameKind {
  outerMinClass?: string;
  inputHandle: boolean;
  headerClass?: string;
  borderClass: string;
  /** The glyph before the title, and its classes while the node has no colour of its own. */
  headerIcon?: { glyph: ComponentType<{ className?: string }>; className: string };
  fallbackTitle: string;
  controlsClass?: string;
  menuLabelClass: string;
  colorLabel: string;
  colorTriggerClass?: string;
  swatchTitles: boolean;
  duplicateLabel: string;
  copyTitleBase: string;
  deleteLabel: string;
  dialogTitle: string;
  /** A text, or made from the node's title. */
  dialogDescription: string | ((title: string) => string);
}

/** One "Add" row of the pane menu; `order` places it among the rows of every kind. */
export interface NodeMenuEntry {
  label: string;
  icon: ReactNode;
  order: number;
}

type DataOf<T extends CanvasNodeType> = Omit<NodeKindData[T], "id">;

export interface NodeKind<T extends CanvasNodeType = CanvasNodeType> {
  type: T;
  component: NodeTypes[string];
  /** Size when created. */
  size: NodeSize;
  /** Smallest size a resize reaches. */
  minSize: NodeSize;
  /** Size Minimize All gives it. */
  minimizedSize: NodeSize;
  /** The data of a new node, without its id; read at each creation. */
  defaults: () => DataOf<T>;
  frame: FrameKind;
  menu?: NodeMenuEntry;
  /**
   * What the node passes downstream, when its data carries neither a text nor messages (those
   * pass on whatever the type, see nodeToMessages).
   */
  context?: (node: Node) => Message[];
  /** Shown along the canvas's left edge while a node of this kind is selected. */
  sidebar?: ComponentType;
  /**
   * What is wrong with a node's data of this kind for a canvas to hold it, or null. Loading,
   * import and a node's own changes all ask it (see nodeDataProblem).
   */
  dataProblem?: (id: string, data: Record<string, unknown>) => string | null;
}

/** Any kind, whatever its type: the list the registry holds. */
export type AnyNodeKind = { [T in CanvasNodeType]: NodeKind<T> }[CanvasNodeType];

/** The kind that stands in for a type nobody registered ("web", "youtube", a foreign file's). */
export const FALLBACK_KIND: CanvasNodeType = "chat";

const kinds = new Map<string, AnyNodeKind>();
let componentTypes: NodeTypes | null = null;

export function registerNodeKinds(list: readonly AnyNodeKind[]): void {
  for (const kind of list) kinds.set(kind.type, kind);
  componentTypes = null;
}

/** The registered kind of `type`, or the fallback kind's. */
export function nodeKind(type: string | undefined): AnyNodeKind {
  const kind = kinds.get(type ?? FALLBACK_KIND) ?? kinds.get(FALLBACK_KIND);
  if (!kind) throw new Error(`No node kind is registered for "${type}" nor for "${FALLBACK_KIND}".`);
  return kind;
}

/** The registered kind of `type`, without the fallback. */
export function registeredKind(type: string | undefined): AnyNodeKind | undefined {
  return type === undefined ? undefined : kinds.get(type);
}

export function nodeKinds(): AnyNodeKind[] {
  return [...kinds.values()];
}

/**
 * Components by type for the flow, each in its own error box; the same object until the
 * registrations change.
 */
export function nodeComponentTypes(): NodeTypes {
  componentTypes ??= Object.fromEntries(nodeKinds().map((kind) => [kind.type, withErrorBox(kind.component)]));
  return componentTypes;
}
