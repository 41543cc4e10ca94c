// The token badge in a node's header: the count, and a popover with the rows behind it.
import type { ReactNode } from "react";
import { Badge } from "@/ui/badge";
import { BoltCircleIcon } from "@/ui/icons";
import { Popover, PopoverContent, PopoverTrigger } from "@/ui/popover";
import { portalEventGuard } from "@/ui/portal-event-guard";
import { cn } from "@/ui/utils";
import { useZoomedOut } from "./zoomedOut";

/**
 * `count` is the number shown, or a component that draws it: a text node's own count comes as
 * one, so that a count arriving redraws that number alone, not the badge (300 of them when a
 * large canvas opens).
 */
export function TokenBadge({ count, coloured, className, children }: { count: ReactNode; coloured: boolean; className?: string; children: ReactNode }) {
  const badge = (
    <Badge
      variant="secondary"
      className={cn(
        "h-5 gap-1 px-1.5 font-mono text-sm border-0 cursor-pointer transition-colors",
        coloured ? "bg-black/20 text-white hover:bg-black/30" : "bg-(--color-gray-900) text-(--text-main) hover:bg-(--color-gray-800) light:ink",
      )}
    >
      <BoltCircleIcon className="w-3 h-3" />
      {count}
    </Badge>
  );
  // Zoomed out, the badge is a few pixels across: drawn as it is, without its popover.
  if (useZoomedOut()) return badge;
  return (
    <Popover>
      <PopoverTrigger asChild>{badge}</PopoverTrigger>
      <PopoverContent
        side="bottom"
        align="end"
        className={cn("w-40 p-3 bg-(--dropdown-bg) border border-zinc-800 text-zinc-100 shadow-xl rounded-xl", className)}
        {...portalEventGuard}
      >
        {children}
      </PopoverContent>
    </Popover>
  );
}

/** One labelled number of a token popover. */
export function TokenRow({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="text-xs text-zinc-400 flex justify-between">
      <span>{label}</span>
      <span className="text-zinc-200 font-mono">{value}</span>
    </div>
  );
}
