// The home page's "Filter by Date" dialog: presets, two month grids, footer.
import { useMemo, useState } from "react";
import { addDays, addMonths, format, subMonths } from "date-fns";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogTitle } from "@/ui/dialog";
import { cn } from "@/ui/utils";
import type { DateRange } from "./dates";
import { PRESETS, clickDay, footerText, presetRange, type PendingRange, type Preset } from "./dateRange";
import { MonthGrid } from "./MonthGrid";

export interface DateRangeFilterDialogProps {
  open: boolean;
  setOpen: (open: boolean) => void;
  onApply: (range: DateRange) => void;
}

export function DateRangeFilterDialog({ open, setOpen, onApply }: DateRangeFilterDialogProps) {
  const [viewMonth, setViewMonth] = useState(() => new Date());
  const [pending, setPending] = useState<PendingRange>(() => {
    const now = new Date();
    return { start: now, end: addDays(now, 7) };
  });
  const [preset, setPreset] = useState<Preset>("Custom Range");
  const nextMonth = addMonths(viewMonth, 1);
  const footer = useMemo(() => footerText(pending), [pending]);

  const choosePreset = (name: Preset) => {
    setPreset(name);
    setPending(presetRange(name, new Date()));
  };
  const onDateClick = (day: Date) => {
    setPreset("Custom Range");
    setPending((current) => clickDay(current, day));
  };
  const apply = () => {
    if (!pending.start || !pending.end) return;
    onApply({ start: pending.start, end: pending.end });
    setOpen(false);
  };

  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent
        aria-describedby={undefined}
        className="[&>button]:hidden min-w-[900px] p-0 bg-(--popup-bg) border border-(--ws-border) text-(--color-zinc-200) overflow-hidden shadow-2xl rounded-2xl gap-0">
        <DialogTitle className="sr-only">Filter by Date</DialogTitle>
        <div className="flex h-[420px]">
          <div className="w-48 border-r border-(--ws-border)/50 p-4 flex flex-col gap-1 bg-(--color-gray-910)">
            {PRESETS.map((name) => (
              <button
                key={name}
                type="button"
                onClick={() => choosePreset(name)}
                className={cn(
                  "text-left px-4 py-2.5 text-xs rounded-lg transition-all",
                  preset === name
                    ? "bg-(--color-gray-800) text-(--text-main) border border-(--ws-border) font-medium light:bg-(--color-accent-main)/10 light:text-(--color-accent-dark) light:border-(--color-accent-main)/30"
                    : "text-(--color-zinc-500) hover:text-(--color-zinc-300) hover:bg-(--color-zinc-900)/50 light:hover:bg-(--color-zinc-800)",
                )}
              >
                {name}
              </button>
            ))}
          </div>
          <div className="flex-1 flex flex-col">
            <div className="flex items-center justify-between px-6 pt-6 pb-2">
              <button
                type="button"
                aria-label="Previous month"
                onClick={() => setViewMonth((month) => subMonths(month, 1))}
                className="p-1 hover:bg-(--ws-border) rounded-full text-(--color-zinc-500) hover:text-(--color-zinc-300)"
              >
                <ChevronLeft className="w-4 h-4" />
              </button>
              <div className="flex gap-24 font-medium text-sm text-(--color-zinc-200)">
                <span className="w-32 text-center">{format(viewMonth, "MMMM yyyy")}</span>
                <span className="w-32 text-center">{format(nextMonth, "MMMM yyyy")}</span>
              </div>
              <button
                type="button"
                aria-label="Next month"
                onClick={() => setViewMonth((month) => addMonths(month, 1))}
                className="p-1 hover:bg-(--ws-border) rounded-full text-(--color-zinc-500) hover:text-(--color-zinc-300)"
              >
                <ChevronRight className="w-4 h-4" />
              </button>
            </div>
            <div className="flex gap-8 px-6 mt-2">
              <MonthGrid monthDate={viewMonth} startDate={pending.start} endDate={pending.end} onDateClick={onDateClick} />
              <MonthGrid monthDate={nextMonth} startDate={pending.start} endDate={pending.end} onDateClick={onDateClick} />
            </div>
            <div className="mt-auto border-t border-(--ws-border)/50 p-4 flex items-center justify-end gap-4 bg-(--color-gray-910)">
              <span data-testid="date-range-footer" className="text-xs text-(--color-zinc-500) font-mono mr-auto px-2">
                {footer}
              </span>
              <Button
                variant="ghost"
                onClick={() => setOpen(false)}
                className="h-8 text-xs text-(--color-zinc-400) hover:text-(--text-main) hover:bg-(--ws-border) rounded-full px-4"
              >
                Cancel
              </Button>
              <Button
                onClick={apply}
                disabled={!pending.start || !pending.end}
                className="h-8 text-xs bg-(--btn-primary-bg) hover:bg-(--btn-primary-hover) text-(--text-main) light:text-white rounded-full px-6 shadow-lg shadow-(--color-accent-dark)/20 disabled:opacity-50 disabled:cursor-not-allowed"
              >
                Apply
              </Button>
            </div>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
