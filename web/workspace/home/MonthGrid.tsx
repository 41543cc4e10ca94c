// One month of the date range filter, weeks beginning on Sunday.
import { cn } from "@/ui/utils";
import { dayState, monthLayout } from "./dateRange";

const WEEKDAYS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];

export interface MonthGridProps {
  monthDate: Date;
  startDate: Date | null;
  endDate: Date | null;
  onDateClick: (day: Date) => void;
}

export function MonthGrid({ monthDate, startDate, endDate, onDateClick }: MonthGridProps) {
  const { padding, days } = monthLayout(monthDate);
  const year = monthDate.getFullYear();
  const month = monthDate.getMonth();
  return (
    <div className="w-full">
      <div className="grid grid-cols-7 mb-2">
        {WEEKDAYS.map((weekday) => (
          <div key={weekday} className="text-[10px] text-(--color-zinc-600) text-center font-medium">
            {weekday}
          </div>
        ))}
      </div>
      <div className="grid grid-cols-7 gap-y-1">
        {Array.from({ length: padding }, (_, index) => (
          <div key={`pad-${index}`} />
        ))}
        {Array.from({ length: days }, (_, index) => {
          const dayNumber = index + 1;
          const day = new Date(year, month, dayNumber);
          const { endPoint, inRange, isStart, isEnd } = dayState(day, startDate, endDate);
          return (
            <div key={dayNumber} className="flex items-center justify-center h-8 relative">
              {inRange && !endPoint && (
                <div className="absolute inset-0 bg-(--color-accent-main)/10 rounded-full scale-110" />
              )}
              {inRange && isStart && (
                <div className="absolute right-0 top-0 bottom-0 w-1/2 bg-(--color-accent-main)/10 -z-10" />
              )}
              {inRange && isEnd && (
                <div className="absolute left-0 top-0 bottom-0 w-1/2 bg-(--color-accent-main)/10 -z-10" />
              )}
              {inRange && !isStart && !isEnd && (
                <div className="absolute inset-0 bg-(--color-accent-main)/10 -z-10 scale-x-125" />
              )}
              <button
                type="button"
                onClick={() => onDateClick(day)}
                className={cn(
                  "w-7 h-7 text-[11px] rounded-full flex items-center justify-center transition-all z-10",
                  endPoint
                    ? "bg-(--btn-primary-bg) text-(--text-main) light:text-white shadow-md shadow-(--color-accent-main)/30 font-semibold"
                    : inRange
                      ? "text-(--color-accent-text) light:text-(--color-accent-dark)"
                      : "text-(--color-zinc-400) hover:text-(--text-main) hover:bg-(--ws-border)",
                )}
              >
                {dayNumber}
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}
