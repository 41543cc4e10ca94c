// One canvas of the home page's grid.
import type { MouseEvent } from "react";
import { Button } from "@/ui/button";
import { actOnKey } from "@/ui/utils";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/ui/dropdown-menu";
import { BinIcon, CalendarPageIcon, DotsSquareWhiteIcon, LinkedCirclesIcon, RingSpokesIcon } from "@/ui/icons";
import type { CanvasMeta } from "@/workspace/stores/types";
import { createdDate, relativeTime } from "./dates";

export interface CanvasCardProps {
  canvas: CanvasMeta;
  onOpen: (id: string) => void;
  onDuplicate: (id: string) => void;
  onDelete: (id: string) => void;
}

// On purpose: the menu lives in a portal, and React
// hands a portal's clicks on to the card; they stop here, so Duplicate and Delete never open the
// canvas as well.
const stop = (event: MouseEvent) => event.stopPropagation();

export function CanvasCard({ canvas, onOpen, onDuplicate, onDelete }: CanvasCardProps) {
  return (
    <div
      data-testid="canvas-card"
      data-canvas-id={canvas.id}
      tabIndex={0}
      onClick={() => onOpen(canvas.id)}
      onKeyDown={actOnKey(() => onOpen(canvas.id))}
      className="group relative bg-[linear-gradient(135deg,var(--ws-gradient-start)_22%,var(--ws-gradient-end)_200%)] border border-(--ws-border)/50 rounded-2xl p-5 cursor-pointer transition-all duration-300 hover:ring-1 hover:ring-(--ws-accent)/50 hover:shadow-2xl hover:shadow-purple-900/20 hover:-translate-y-1 outline-none focus-visible:ring-2 focus-visible:ring-(--ws-accent)"
    >
      <div className="flex justify-between items-start mb-8">
        <div>
          <h3 className="text-lg font-medium text-(--ws-text) mb-1 group-hover:text-(--ws-accent) transition-colors">
            {canvas.title}
          </h3>
          <p className="text-xs text-(--ws-text-muted)">updated {relativeTime(canvas.updatedAt)}</p>
        </div>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button
              variant="ghost"
              size="icon"
              aria-label="Canvas menu"
              onClick={stop}
              className="h-6 w-6 -mr-2 text-(--color-zinc-600) hover:text-(--ws-text) hover:bg-white/10 light:hover:bg-black/5 rounded-full"
            >
              <DotsSquareWhiteIcon className="w-4 h-4 light:ink" />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent
            align="end"
            onClick={stop}
            className="w-40 bg-(--dropdown-bg) border-zinc-800 p-1.5 shadow-xl rounded-xl"
          >
            <DropdownMenuItem
              onClick={stop}
              onSelect={() => onDuplicate(canvas.id)}
              className="gap-2 cursor-pointer text-zinc-300 focus:bg-zinc-800 focus:text-white light:focus:text-(--text-main) rounded-md mb-1"
            >
              <RingSpokesIcon className="w-4 h-4 light:ink" />
              Duplicate
            </DropdownMenuItem>
            <DropdownMenuItem
              onClick={stop}
              onSelect={() => onDelete(canvas.id)}
              className="gap-2 cursor-pointer bg-red-950/40 text-red-400 border border-red-900/50 focus:bg-red-900/60 focus:text-red-300 light:bg-red-50 light:text-red-700 light:border-red-200 light:focus:bg-red-100 light:focus:text-red-800 rounded-md"
            >
              <BinIcon className="w-4 h-4 light:[&_path]:stroke-red-600" />
              Delete
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <div className="h-px w-full bg-linear-to-r from-transparent via-(--color-zinc-700) to-transparent mb-4 group-hover:via-(--ws-accent)/50 transition-all" />
      <div className="flex items-center justify-between text-xs text-(--color-zinc-500)">
        <div className="flex items-center gap-1.5">
          <LinkedCirclesIcon className="w-3.5 h-3.5 light:ink" />
          <span className="text-sm text-(--ws-text-subtle)">{canvas.nodesCount} Nodes</span>
        </div>
        <div className="flex items-center gap-1.5">
          <CalendarPageIcon className="w-3.5 h-3.5 light:ink" />
          <span className="text-sm text-(--ws-text-subtle)">created {createdDate(canvas.createdAt)}</span>
        </div>
      </div>
    </div>
  );
}
