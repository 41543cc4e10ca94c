import type { ReactNode } from "react";

/** Minimal stand-in until the theme provider lands: renders its children unchanged. */
export function ThemeProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
