// The home page at "/": the canvases as cards, the search pill, the date filter,
// the settings button and "New Canvas".
import { useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { Button } from "@/ui/button";
import { FilterLinesIcon, HexagonCircleIcon, MagnifierIcon, PlusMarkIcon, RingSpokesIcon } from "@/ui/icons";
import { cn } from "@/ui/utils";
import { toast } from "sonner";
import { CANVAS_NOT_STORED, useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { CanvasCard } from "./home/CanvasCard";
import { CanvasSearchPalette } from "./home/CanvasSearchPalette";
import { DateRangeFilterDialog } from "./home/DateRangeFilterDialog";
import { countLine, isFilterActive, shownCanvases, type DateRange } from "./home/dates";

const NO_RANGE: DateRange = { start: null, end: null };

export function WorkspacePage() {
  const canvases = useWorkspaceStore((state) => state.canvases);
  const addCanvas = useWorkspaceStore((state) => state.addCanvas);
  const deleteCanvas = useWorkspaceStore((state) => state.deleteCanvas);
  const duplicateCanvas = useWorkspaceStore((state) => state.duplicateCanvas);
  const activate = useWorkspaceStore((state) => state.openCanvas);
  const navigate = useNavigate();

  const [paletteOpen, setPaletteOpen] = useState(false);
  const [dateDialogOpen, setDateDialogOpen] = useState(false);
  const [range, setRange] = useState<DateRange>(NO_RANGE);

  const filterActive = isFilterActive(range);
  const shown = useMemo(() => shownCanvases(canvases, range), [canvases, range]);

  const duplicate = (id: string) => {
    if (duplicateCanvas(id) === null) toast.error("Duplicate failed", { description: CANVAS_NOT_STORED });
  };

  const openCanvas = (id: string) => {
    activate(id);
    navigate("/canvas");
  };

  return (
    <div data-page="home" className="min-h-screen bg-(--ws-bg) text-(--ws-text) p-8 relative overflow-hidden">
      <CanvasSearchPalette open={paletteOpen} setOpen={setPaletteOpen} />
      <DateRangeFilterDialog open={dateDialogOpen} setOpen={setDateDialogOpen} onApply={setRange} />
      <div className="absolute inset-0 bg-[url('/dots.svg')] bg-repeat opacity-5 pointer-events-none" />
      <div className="max-w-7xl mx-auto relative z-10">
        <div className="mb-8">
          <h1 className="text-4xl text-(--ws-text) font-semibold tracking-tight mb-1">Workspace</h1>
          <p data-testid="count-line" className="text-(--ws-text-muted) text-lg">
            {countLine(shown.length)}
            {filterActive && <span className="text-sm ml-2 text-(--ws-accent)">(Filtered)</span>}
          </p>
        </div>
        <div className="flex items-center justify-between mb-10 gap-4">
          <button
            type="button"
            onClick={() => setPaletteOpen(true)}
            className="w-full max-w-sm flex items-center gap-3 px-3 h-10 bg-(--ws-surface) rounded-full text-left hover:border-(--color-zinc-700) hover:text-(--color-zinc-400) focus:outline-none focus:ring-1 focus:ring-(--ws-accent) transition-all group border border-transparent"
          >
            <MagnifierIcon className="w-4 h-4 text-(--color-zinc-500) group-hover:text-(--color-zinc-400) transition-colors light:ink" />
            <span className="text-base text-(--color-zinc-500) flex-1">Search for canvas...</span>
          </button>
          <div className="flex items-center gap-3">
            <Button
              variant="ghost"
              size="icon"
              aria-label="Filter by date"
              onClick={() => setDateDialogOpen(true)}
              className={cn(
                "rounded-full w-10 h-10 transition-all relative bg-(--ws-surface) hover:bg-(--color-zinc-800)",
                filterActive ? "text-(--ws-text)" : "text-(--color-zinc-400)",
                "border-none",
              )}
            >
              <FilterLinesIcon className="w-4 h-4 light:ink" />
              {filterActive && (
                <span
                  data-testid="filter-dot"
                  className="absolute top-0 right-0 -mt-0.5 -mr-0.5 w-2.5 h-2.5 bg-(--ws-accent) border-2 border-(--ws-surface) rounded-full animate-in zoom-in"
                />
              )}
            </Button>
            <Button
              variant="ghost"
              size="icon"
              aria-label="Settings"
              onClick={() => navigate("/settings")}
              className="bg-(--ws-surface) hover:bg-(--color-zinc-800) rounded-full w-10 h-10 text-(--color-zinc-400)"
            >
              <HexagonCircleIcon className="w-4 h-4 light:ink" />
            </Button>
            <Button
              onClick={() => openCanvas(addCanvas())}
              className="bg-(--ws-accent) hover:bg-(--ws-accent-hover) text-(--ws-btn-text) rounded-full pl-3 pr-5 h-10 gap-2 shadow-lg shadow-purple-900/20 border-0"
            >
              <span className="p-0.5 rounded-full">
                <PlusMarkIcon />
              </span>
              <span className="text-base font-medium">New Canvas</span>
            </Button>
          </div>
        </div>
        <div className="grid grid-cols-1 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4 gap-6">
          {shown.map((canvas) => (
            <CanvasCard
              key={canvas.id}
              canvas={canvas}
              onOpen={openCanvas}
              onDuplicate={duplicate}
              onDelete={deleteCanvas}
            />
          ))}
          {filterActive && shown.length === 0 && (
            <div className="col-span-full py-20 text-center text-(--color-zinc-500)">
              <p>No canvases found in this date range.</p>
              <Button variant="link" onClick={() => setRange(NO_RANGE)} className="text-(--ws-accent) mt-2">
                Clear Filters
              </Button>
            </div>
          )}
        </div>
        <div className="fixed bottom-8 right-8">
          <Button
            size="icon"
            aria-label="More"
            className="h-12 w-12 rounded-full bg-(--ws-surface-alt) border border-(--ws-border) text-(--color-zinc-400) hover:text-(--ws-text) hover:bg-(--color-zinc-800) shadow-xl"
          >
            <RingSpokesIcon className="w-5 h-5 light:ink" />
          </Button>
        </div>
      </div>
    </div>
  );
}
