// The frame texts of the workspace's own kinds, and the plain frame other kinds start from.
import { Paperclip } from "lucide-react";
import type { FrameKind } from "./registry";

export const TEXT_FRAME: FrameKind = {
  outerMinClass: "min-w-[384px] min-h-[248px]",
  inputHandle: false,
  borderClass: "border-(--color-gray-900)",
  fallbackTitle: "Text Note",
  menuLabelClass: "text-xs text-zinc-500 uppercase tracking-wider",
  colorLabel: "Change Color",
  colorTriggerClass: "cursor-pointer",
  swatchTitles: true,
  duplicateLabel: "Duplicate Node",
  copyTitleBase: "Text",
  deleteLabel: "Delete Node",
  dialogTitle: "Delete Note?",
  dialogDescription: "This will permanently delete this text note and all its connections.",
};

export const FILE_FRAME: FrameKind = {
  inputHandle: true,
  headerClass: "cursor-move",
  borderClass: "border-(--ws-border)",
  headerIcon: { glyph: Paperclip, className: "text-(--color-indigo-400)" },
  fallbackTitle: "File",
  controlsClass: "nodrag",
  menuLabelClass: "text-xs text-zinc-500 uppercase",
  colorLabel: "Color",
  swatchTitles: false,
  duplicateLabel: "Duplicate",
  copyTitleBase: "File",
  deleteLabel: "Delete",
  dialogTitle: "Delete Node?",
  dialogDescription: "Permanently delete this file node?",
};

/** The frame of a kind that draws no chrome of its own: both handles, plain header. */
export function plainFrame(fallbackTitle: string): FrameKind {
  return {
    ...FILE_FRAME,
    headerIcon: undefined,
    fallbackTitle,
    copyTitleBase: fallbackTitle,
    dialogDescription: "Permanently delete this node and its connections?",
  };
}
