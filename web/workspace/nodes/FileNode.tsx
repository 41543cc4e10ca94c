import { useState, type ChangeEvent, type DragEvent } from "react";
import type { NodeProps } from "@xyflow/react";
import { CloudUpload, X } from "lucide-react";
import { isFileManagerDrop, readDroppedFiles } from "@/bridge/droppedFile";
import { Badge } from "@/ui/badge";
import { actOnKey, cn } from "@/ui/utils";
import { patchNodeData } from "@/workspace/canvas/layout";
import { isCanvasOpen, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { AttachedFile, FileFlowNode } from "./nodeKinds";
import { FILE_ACCEPT, fileSizeError, fileTypeIcon, formatFileSize, storageFitError } from "./fileAttachment";
import { setNodeData } from "./nodeActions";
import { memoNode, NodeFrame } from "./NodeFrame";

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("no data")));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

/**
 * Reads `file` into the node `nodeId` of the canvas open when the read started. Resolves to
 * the error text to show, or null. A canvas switched or deleted meanwhile gets nothing.
 */
export async function attachFile(nodeId: string, file: File): Promise<string | null> {
  const tooLarge = fileSizeError(file.size);
  if (tooLarge) return tooLarge;
  const canvasId = useCanvasFlowStore.getState().currentCanvasId;
  let dataUri: string;
  try {
    dataUri = await readAsDataUrl(file);
  } catch {
    return "Failed to read file.";
  }
  if (!isCanvasOpen(canvasId)) return null;
  const attached: AttachedFile = {
    name: file.name,
    mimeType: file.type || "application/octet-stream",
    dataUri,
    sizeBytes: file.size,
  };
  const { nodes, edges } = useCanvasFlowStore.getState();
  const patch = { file: attached, title: file.name };
  const noRoom = storageFitError(canvasId, patchNodeData(nodes, nodeId, patch), edges);
  if (noRoom) return noRoom;
  setNodeData(nodeId, patch);
  return null;
}

const OUTLINE_RECT_STYLE = { width: "calc(100% - 2px)", height: "calc(100% - 2px)" };

/**
 * The drop zone's dashed 2-pixel outline, drawn in the zone's border (left transparent) as one
 * dashed SVG rectangle in the text colour. WebKit paints a dashed border with rounded corners
 * side by side through clips: on a canvas of 150 empty file nodes that was a quarter of every
 * drag frame, where the SVG stroke costs next to nothing.
 */
function DashedOutline({ className }: { className: string }) {
  return (
    <svg
      aria-hidden
      data-testid="file-drop-outline"
      className={cn("pointer-events-none absolute -inset-0.5 w-[calc(100%+4px)] h-[calc(100%+4px)] overflow-visible transition-colors duration-200", className)}
    >
      <rect x={1} y={1} rx={11} style={OUTLINE_RECT_STYLE} fill="none" stroke="currentColor" strokeWidth={2} strokeDasharray="6 6" />
    </svg>
  );
}

export const FileNode = memoNode(function FileNode(props: NodeProps<FileFlowNode>) {
  const { id, data } = props;
  const [dragOver, setDragOver] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const coloured = typeof data.color === "string" && data.color !== "";
  const file = data.file;
  const inputId = `file-input-${id}`;

  const attach = (chosen: File | undefined) => {
    if (!chosen) return;
    setError(null);
    void attachFile(id, chosen).then((failure) => failure && setError(failure));
  };
  const openPicker = () => document.getElementById(inputId)?.click();
  const onInput = (event: ChangeEvent<HTMLInputElement>) => {
    attach(event.target.files?.[0]);
    event.target.value = "";
  };
  // A file manager's drop carries addresses only (WebKitGTK); the shell reads the dropped file.
  const attachDropped = async () => {
    setError(null);
    try {
      const [first] = await readDroppedFiles();
      if (!first) return;
      if (first.file) attach(first.file);
      else setError(fileSizeError(first.size));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    const transfer = event.dataTransfer;
    if (transfer.files.length > 0) attach(transfer.files[0]);
    else if (isFileManagerDrop(transfer)) void attachDropped();
  };
  const takeDrag = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(true);
  };
  const errorLine = error && <p className="text-xs text-red-400 light:text-red-600 text-center px-2">{error}</p>;
  const TypeIcon = file ? fileTypeIcon(String(file.mimeType)) : null;

  return (
    <NodeFrame
      node={props}
      // The drop zone always fits the card; an attached file's details may not at small sizes.
      clipsBody={!!file}
      badge={
        file && (
          <Badge
            variant="secondary"
            className={cn("h-5 px-1.5 font-mono text-xs border-0", coloured ? "bg-black/20 text-white" : "bg-(--color-gray-900) text-(--text-main)")}
          >
            {formatFileSize(Number(file.sizeBytes) || 0)}
          </Badge>
        )
      }
    >
      <div className="flex-1 flex flex-col items-center justify-center p-4 nodrag">
        <input id={inputId} type="file" className="hidden" accept={FILE_ACCEPT} onChange={onInput} data-testid="file-input" />
        {file && TypeIcon ? (
          <div className="w-full flex flex-col gap-3">
            <div className="flex items-start gap-3 p-3 rounded-xl bg-(--chat-node-bg) border border-(--ws-border)">
              <span className="text-indigo-400 mt-0.5 shrink-0">
                <TypeIcon className="w-5 h-5" />
              </span>
              <div className="flex-1 min-w-0">
                <p className="text-sm font-medium text-(--text-main) truncate">{file.name}</p>
                <p className="text-xs text-zinc-500 mt-0.5">
                  {file.mimeType} · {formatFileSize(Number(file.sizeBytes) || 0)}
                </p>
              </div>
              <button
                type="button"
                title="Remove file"
                className="shrink-0 text-zinc-600 hover:text-red-400 transition-colors"
                onClick={() => setNodeData(id, { file: undefined, title: "File" })}
              >
                <X className="w-4 h-4" />
              </button>
            </div>
            <textarea
              placeholder="Add a note (optional)..."
              value={typeof data.label === "string" ? data.label : ""}
              onChange={(event) => setNodeData(id, { label: event.target.value })}
              className="nowheel w-full text-xs bg-(--chat-input-bg) text-(--text-main) placeholder:text-zinc-600 border-0 rounded-lg p-2 resize-none focus:outline-none focus:ring-1 focus:ring-indigo-500/50 min-h-[48px]"
            />
            <button type="button" className="text-xs text-zinc-500 hover:text-zinc-300 transition-colors text-center" onClick={openPicker}>
              Replace file
            </button>
            {error && <p className="text-xs text-red-400 light:text-red-600 text-center">{error}</p>}
          </div>
        ) : (
          <div
            data-testid="file-drop-zone"
            role="button"
            tabIndex={0}
            className={cn(
              "group/zone relative w-full h-full min-h-[100px] flex flex-col items-center justify-center gap-3 rounded-xl border-2 border-transparent cursor-pointer transition-colors duration-200 outline-none focus-visible:ring-2 focus-visible:ring-(--color-accent-main)",
              dragOver ? "bg-indigo-500/10" : "hover:bg-white/5",
            )}
            onClick={openPicker}
            onKeyDown={actOnKey(openPicker)}
            // Both enter and over are taken: WebKit judges a drop by the last of them, and a
            // release just after the pointer crosses onto the zone's text follows an enter alone.
            onDragEnter={takeDrag}
            onDragOver={takeDrag}
            onDragLeave={(event) => {
              if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragOver(false);
            }}
            onDrop={onDrop}
          >
            <DashedOutline className={dragOver ? "text-indigo-400" : "text-(--ws-border) group-hover/zone:text-zinc-500"} />
            <CloudUpload className={cn("w-8 h-8 transition-colors", dragOver ? "text-indigo-400" : "text-zinc-600")} />
            <div className="text-center">
              <p className="text-xs text-(--text-main) font-medium">Drop a file or click to browse</p>
              <p className="text-[11px] text-zinc-500 mt-1">PDF · TXT · MD · CSV · JSON · DOCX · Images</p>
              <p className="text-[10px] text-zinc-600 mt-1">Max 5 MB</p>
            </div>
            {errorLine}
          </div>
        )}
      </div>
    </NodeFrame>
  );
});
