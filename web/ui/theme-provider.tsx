// The page's colour theme: held in a context, kept in local storage under the theme
// key as plain text, shown as the class "light" or "dark" (or the stored text itself) on the
// html element, on which the style sheet keys its token sets.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { readStorage, writeStorage } from "@/storage/storage";

export type Theme = "system" | "light" | "dark";

/** The one local-storage key of the theme; used by the provider's default and nowhere else. */
export const THEME_STORAGE_KEY = "zirvanta-theme";

export interface ThemeProviderState {
  theme: Theme;
  setTheme: (theme: Theme) => void;
}

export interface ThemeProviderProps {
  children?: ReactNode;
  defaultTheme?: Theme;
  storageKey?: string;
  [prop: string]: unknown;
}

const ThemeProviderContext = createContext<ThemeProviderState | undefined>(undefined);

/** A text that classList.add accepts: not empty, no white space. */
function canBeClassName(text: string): boolean {
  return text !== "" && !/\s/.test(text);
}

function readStoredTheme(storageKey: string, defaultTheme: Theme): Theme {
  const stored = readStorage(storageKey);
  // On purpose: a stored text that cannot be a class name (it would
  // make classList.add throw at every start) falls back to the default theme. Any other text,
  // known or not ("blue"), is used unchanged.
  if (stored === null || !canBeClassName(stored)) return defaultTheme;
  return stored as Theme;
}

export function ThemeProvider({
  children,
  defaultTheme = "system",
  storageKey = THEME_STORAGE_KEY,
  ...props
}: ThemeProviderProps) {
  const [theme, setThemeState] = useState<Theme>(() => readStoredTheme(storageKey, defaultTheme));

  useEffect(() => {
    const root = window.document.documentElement;
    root.classList.remove("light", "dark");
    // setTheme does not check its text; one that cannot be a class name is shown as the default.
    const shown = canBeClassName(theme) ? theme : canBeClassName(defaultTheme) ? defaultTheme : "system";
    if (shown === "system") {
      const systemTheme = window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
      root.classList.add(systemTheme);
      return;
    }
    root.classList.add(shown);
    // The theme alone decides; defaultTheme is read only for a text that cannot be shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [theme]);

  const value: ThemeProviderState = {
    theme,
    setTheme: (next: Theme) => {
      // Through the page's one storage writer: a failed write never throws and is named in the
      // lasting storage warning (design.md section 7).
      writeStorage(storageKey, next, { store: "theme" });
      setThemeState(next);
    },
  };

  return (
    <ThemeProviderContext.Provider {...props} value={value}>
      {children}
    </ThemeProviderContext.Provider>
  );
}

export function useTheme(): ThemeProviderState {
  const context = useContext(ThemeProviderContext);
  if (context === undefined) throw new Error("useTheme must be used within a ThemeProvider");
  return context;
}
