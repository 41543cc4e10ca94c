// A model menu grouped by provider, as the chat and the media nodes show theirs.
import { portalEventGuard } from "@/ui/portal-event-guard";
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from "@/ui/select";
import { cn } from "@/ui/utils";
import type { ModelEntry } from "./modelStore";

/** A provider id as a menu heading: its first character upper-cased ("openai" gives Openai). */
export function providerHeading(provider: string): string {
  return provider.charAt(0).toUpperCase() + provider.slice(1);
}

export interface ModelGroup {
  provider: string;
  entries: Array<Pick<ModelEntry, "id" | "name" | "provider">>;
}

/** Entries grouped by provider, groups in order of first appearance, entries in list order. */
export function groupByProvider<E extends Pick<ModelEntry, "id" | "name" | "provider">>(entries: readonly E[]): Array<{ provider: string; entries: E[] }> {
  const groups = new Map<string, E[]>();
  for (const entry of entries) {
    const list = groups.get(entry.provider);
    if (list) list.push(entry);
    else groups.set(entry.provider, [entry]);
  }
  return [...groups].map(([provider, list]) => ({ provider, entries: list }));
}

/** A model menu of the given groups, a separator line before every group but the first. */
export function GroupedModelMenu({ value, placeholder, groups, onChange }: { value: string; placeholder: string; groups: readonly ModelGroup[]; onChange: (id: string) => void }) {
  return (
    <Select value={value} onValueChange={onChange}>
      <SelectTrigger size="sm" aria-label="Model" className="h-8 max-w-[160px] border-(--ws-border) bg-(--chat-input-bg) text-xs text-(--text-main)">
        <SelectValue placeholder={placeholder}>
          {groups.flatMap((group) => group.entries).find((entry) => entry.id === value)?.name}
        </SelectValue>
      </SelectTrigger>
      <SelectContent className="bg-(--dropdown-bg) border-zinc-800 text-zinc-200" {...portalEventGuard}>
        {groups.map((group, index) => (
          <SelectGroup key={group.provider} className={cn(index > 0 && "border-t border-zinc-800 mt-1 pt-1")}>
            <SelectLabel className="text-xs text-zinc-500">{providerHeading(group.provider)}</SelectLabel>
            {group.entries.map((entry) => (
              <SelectItem key={entry.id} value={entry.id}>
                {entry.name}
              </SelectItem>
            ))}
          </SelectGroup>
        ))}
      </SelectContent>
    </Select>
  );
}
