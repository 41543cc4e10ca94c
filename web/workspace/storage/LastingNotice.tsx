// The frame of a warning that stays on screen until what it reports is over.
import type { ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { cn } from "@/ui/utils";

export function LastingNotice({ slot, className, children }: { slot: string; className: string; children: ReactNode }) {
  return (
    <div
      role="alert"
      data-slot={slot}
      className={cn(
        "fixed z-[100] flex items-start gap-3 rounded-lg border border-yellow-500/60 bg-[var(--dropdown-bg,#1a1a1a)] px-4 py-3 text-sm text-[var(--text-main,#e4e4e7)] shadow-lg",
        className,
      )}
    >
      <TriangleAlert className="mt-0.5 size-4 shrink-0 text-yellow-500 light:text-amber-600" aria-hidden />
      {children}
    </div>
  );
}
