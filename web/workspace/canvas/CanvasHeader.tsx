import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Check, Upload, X } from "lucide-react";
import { FourSquaresIcon, LeftChevronIcon, RightArrowIcon } from "@/ui/icons";
import { exportCanvas } from "@/workspace/canvasFiles/exportCanvas";
import { importCanvasFile } from "@/workspace/canvasFiles/importCanvas";
import { canvasTitle, useWorkspaceStore } from "@/workspace/stores/workspaceStore";

const PILL_BUTTON = "flex items-center gap-2 px-4 py-1.5 rounded-full text-sm font-medium hover:bg-white/10 light:hover:bg-black/5 transition-colors";

export function CanvasHeader() {
  const navigate = useNavigate();
  const activeCanvasId = useWorkspaceStore((state) => state.activeCanvasId);
  const title = useWorkspaceStore((state) => canvasTitle(state.canvases, state.activeCanvasId));
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(title);
  const field = useRef<HTMLInputElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => setDraft(title), [title]);

  const startRename = () => {
    setDraft(title);
    setEditing(true);
    setTimeout(() => field.current?.select(), 0);
  };
  const commit = () => {
    const trimmed = draft.trim();
    if (activeCanvasId && trimmed) useWorkspaceStore.getState().updateCanvasMetadata(activeCanvasId, { title: trimmed });
    setEditing(false);
  };
  const cancel = () => {
    setEditing(false);
    setDraft(title);
  };
  const back = () => {
    useWorkspaceStore.getState().setActiveCanvas(null);
    navigate("/");
  };

  return (
    <div className="absolute top-10 left-0 right-0 z-50 flex items-center justify-between px-[72px] pointer-events-none">
      <div className="pointer-events-auto flex items-center justify-center gap-1 h-12 w-20 bg-(--nav-pill-bg) rounded-full shadow-2xl transition-transform hover:scale-105 active:scale-95">
        <button type="button" aria-label="Back" onClick={back} className="flex gap-1 text-(--text-main) items-center justify-center w-full h-full light:ink">
          <LeftChevronIcon className="w-5 h-5" />
          <FourSquaresIcon className="w-5 h-5" />
        </button>
      </div>
      <div className="pointer-events-auto min-w-[200px] flex justify-center bg-(--nav-pill-bg) border border-(--ws-border) rounded-full shadow-2xl transition-all duration-200">
        {editing ? (
          <div className="flex items-center gap-2 px-2 py-1.5 pl-5">
            <input
              ref={field}
              autoFocus
              aria-label="Canvas title"
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") commit();
                else if (event.key === "Escape") cancel();
              }}
              onBlur={cancel}
              className="bg-transparent border-b border-(--text-main) text-(--text-title) text-lg font-medium text-center focus:outline-none w-[200px] pb-0.5"
            />
            {/* A press here must not take the focus from the field, or the blur would cancel first. */}
            <div className="flex items-center gap-1" onMouseDown={(event) => event.preventDefault()}>
              <button type="button" aria-label="Save title" onClick={commit} className="p-1.5 rounded-full hover:bg-green-500/20 text-green-500 transition-colors">
                <Check className="w-4 h-4" />
              </button>
              <button type="button" aria-label="Cancel rename" onClick={cancel} className="p-1.5 rounded-full hover:bg-red-500/20 text-red-500 transition-colors">
                <X className="w-4 h-4" />
              </button>
            </div>
          </div>
        ) : (
          <button
            type="button"
            title="Click to rename"
            onClick={startRename}
            className="px-8 py-3 w-full h-full rounded-full hover:bg-black/5 dark:hover:bg-white/5 transition-colors"
          >
            <span className="text-lg font-medium text-(--text-title) truncate max-w-[300px] block">{title}</span>
          </button>
        )}
      </div>
      <div className="pointer-events-auto flex items-center bg-(--nav-pill-bg) rounded-full px-2 py-1.5 shadow-2xl gap-1">
        <button type="button" title="Import canvas from file" onClick={() => fileInput.current?.click()} className={`${PILL_BUTTON} text-(--text-main)`}>
          <Upload className="w-4 h-4" />
          Import
        </button>
        <div className="w-px h-5 bg-(--ws-border)" />
        <button type="button" title="Export canvas to file" onClick={() => void exportCanvas()} className={`${PILL_BUTTON} text-(--color-accent-export)`}>
          Export
          <RightArrowIcon className="w-4 h-4" />
        </button>
        <input ref={fileInput} type="file" accept=".json" className="hidden" data-testid="import-input" onChange={(event) => void importCanvasFile(event)} />
      </div>
    </div>
  );
}
