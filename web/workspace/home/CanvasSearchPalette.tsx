// The home page's quick switcher: Ctrl+K or Meta+K toggles it, the arrows move the
// selection cyclically, Enter opens the chosen canvas, Escape closes.
import { useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useNavigate } from "react-router";
import { MagnifierIcon } from "@/ui/icons";
import { cn } from "@/ui/utils";
import type { CanvasMeta } from "@/workspace/stores/types";
import { useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { relativeTime } from "./dates";
import { groupRows, matchCanvases, stepIndex } from "./paletteRows";

export interface CanvasSearchPaletteProps {
  open: boolean;
  setOpen: Dispatch<SetStateAction<boolean>>;
}

export interface CanvasSearchRowProps {
  canvas: CanvasMeta;
  onSelect: () => void;
  active: boolean;
}

export function CanvasSearchRow({ canvas, onSelect, active }: CanvasSearchRowProps) {
  return (
    <div
      role="option"
      aria-selected={active}
      data-active={active || undefined}
      onClick={onSelect}
      className={cn(
        "flex items-center justify-between px-4 py-3 rounded-xl cursor-pointer transition-colors mb-1 group bg-(--color-gray-900)",
        // The look of the keyboard selection is the implementer's.
        active && "ring-1 ring-(--ws-accent)",
      )}
    >
      <div className="flex flex-col gap-1">
        <div className="text-lg font-medium transition-colors text-(--ws-text)">{canvas.title}</div>
        <div className="flex items-center mt-0.5 gap-2 text-xs text-(--color-text-badge)">
          <span className="flex items-center gap-1">{relativeTime(canvas.updatedAt)}</span>
          <span className="opacity-70">•</span>
          <span className="flex items-center gap-1">{canvas.nodesCount} Nodes</span>
        </div>
      </div>
    </div>
  );
}

export function CanvasSearchPalette({ open, setOpen }: CanvasSearchPaletteProps) {
  const canvases = useWorkspaceStore((state) => state.canvases);
  const activate = useWorkspaceStore((state) => state.openCanvas);
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const [selectedIndex, setSelectedIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);

  const matches = useMemo(() => matchCanvases(canvases, search), [canvases, search]);
  const { recent, older } = groupRows(matches, Date.now());
  const rows = [...recent, ...older];

  const openCanvas = (canvas: CanvasMeta) => {
    setOpen(false);
    activate(canvas.id);
    navigate("/canvas");
    setSearch("");
  };

  // The document listener always acts on the current values.
  const current = useRef({ open, rows, selectedIndex, openCanvas });
  current.current = { open, rows, selectedIndex, openCanvas };

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "k" && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        setOpen((wasOpen) => !wasOpen);
        return;
      }
      const { open: isOpen, rows: shown, selectedIndex: index, openCanvas: openRow } = current.current;
      if (!isOpen) return;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        setSelectedIndex(stepIndex(index, shown.length, event.key));
      } else if (event.key === "Enter") {
        event.preventDefault();
        const row = shown[index];
        if (row) openRow(row);
      } else if (event.key === "Escape") {
        event.preventDefault();
        setOpen(false);
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [setOpen]);

  useEffect(() => {
    if (!open) return;
    setSelectedIndex(0);
    const timer = window.setTimeout(() => inputRef.current?.focus(), 10);
    return () => window.clearTimeout(timer);
  }, [open]);

  if (!open) return null;

  let position = 0;
  const renderRow = (canvas: CanvasMeta) => {
    const index = position++;
    return (
      <CanvasSearchRow
        key={canvas.id}
        canvas={canvas}
        active={index === selectedIndex}
        onSelect={() => openCanvas(canvas)}
      />
    );
  };

  return (
    <div
      data-testid="canvas-search-overlay"
      className="fixed inset-0 z-50 flex items-center justify-center bg-(--search-overlay-bg) backdrop-blur-[2px] animate-in fade-in duration-200"
      onClick={(event) => {
        if (event.target === event.currentTarget) setOpen(false);
      }}
    >
      <div
        role="dialog"
        aria-label="Search canvases"
        className="w-full max-w-[600px] min-h-[480px] bg-(--ws-surface) rounded-2xl overflow-hidden flex flex-col px-4 py-6"
      >
        <div className="flex gap-1 items-center bg-(--color-gray-910) px-4 py-2 rounded-full">
          <MagnifierIcon className="light:ink light:text-(--color-zinc-500)" />
          <input
            ref={inputRef}
            type="text"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search for canvas..."
            className="flex-1 bg-transparent border-none outline-none text-(--color-text-placeholder-2) text-base placeholder:text-(--color-zinc-600)"
          />
        </div>
        <div role="listbox" className="max-h-[400px] overflow-y-auto mt-2 px-1">
          {rows.length === 0 && (
            <div className="py-12 text-center text-sm text-(--color-zinc-600)">No canvases found.</div>
          )}
          {recent.length > 0 && (
            <div className="flex flex-col gap-1 mt-3">
              <div className="mb-3 text-base font-medium text-(--ws-text)">Recent Canvases</div>
              {recent.map(renderRow)}
            </div>
          )}
          {older.length > 0 && (
            <div className="mt-3">
              <div className="mb-3 text-base font-medium text-(--ws-text)">Older</div>
              {older.map(renderRow)}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
