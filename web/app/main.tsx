import "./nodeKinds";
import "./settingsTabs";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { Toaster } from "sonner";
import { ThemeProvider } from "@/ui/theme-provider";
import { App } from "./App";
import "@/styles/index.css";

export const TOAST_STYLE = {
  background: "var(--nav-pill-bg, #1a1a1a)",
  color: "var(--text-main, #e4e4e7)",
  border: "1px solid var(--ws-border, #27272a)",
} as const;

export function Root() {
  return (
    <BrowserRouter>
      <ThemeProvider>
        <App />
        <Toaster position="bottom-right" toastOptions={{ style: TOAST_STYLE }} />
      </ThemeProvider>
    </BrowserRouter>
  );
}

const rootElement = document.getElementById("root");
if (rootElement) createRoot(rootElement).render(<Root />);
