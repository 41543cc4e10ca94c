// The theme drop-down of the settings page: the only place to choose the theme.
import type { ComponentType } from "react";
import { ChevronDown, Laptop } from "lucide-react";
import { Button } from "@/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/ui/dropdown-menu";
import { CrescentIcon, SunDotsIcon } from "@/ui/icons";
import { useTheme, type Theme } from "@/ui/theme-provider";
import { cn } from "@/ui/utils";

const ITEMS: ReadonlyArray<{ value: Theme; label: string; Icon: ComponentType<{ className?: string }> }> = [
  { value: "system", label: "System", Icon: Laptop },
  { value: "light", label: "Light", Icon: SunDotsIcon },
  { value: "dark", label: "Dark", Icon: CrescentIcon },
];

function TriggerIcon({ theme }: { theme: string }) {
  if (theme === "light") return <SunDotsIcon className="w-4 h-4 text-(--text-main) light:ink" />;
  if (theme === "dark") return <CrescentIcon className="w-4 h-4 text-(--text-main) light:ink" />;
  if (theme === "system") return <Laptop className="w-4 h-4 text-(--text-main)" />;
  return null;
}

export function ThemeMenu() {
  const { theme, setTheme } = useTheme();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button
          variant="ghost"
          className="bg-(--color-gray-950) rounded-full px-5! py-2 text-sm text-(--text-main) hover:bg-(--color-gray-hover) hover:text-(--color-zinc-300) transition flex items-center gap-2"
        >
          <TriggerIcon theme={theme} />
          {theme === "system" ? <span>System</span> : <span className="capitalize">{theme}</span>}
          <ChevronDown className="w-4 h-4 text-(--text-main)" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="bg-(--color-gray-800) border border-(--ws-border) rounded-lg w-36 p-1">
        {ITEMS.map(({ value, label, Icon }) => (
          <DropdownMenuItem
            key={value}
            onSelect={() => setTheme(value)}
            className={cn(
              "flex items-center gap-2 text-sm px-2 py-2 rounded-md cursor-pointer transition-colors",
              theme === value
                ? "bg-(--color-gray-btn-hover) text-(--text-main)"
                : "text-(--color-zinc-300) hover:bg-(--color-gray-hover) hover:text-(--color-zinc-100)",
            )}
          >
            <Icon className="w-4 h-4 light:ink" />
            {label}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
