// The kit test page: a second Vite build used only by tests/e2e/page/look.test.mjs. It renders
// every UI kit wrapper and icon with the page's real style sheet (web/styles/index.css) and font,
// and is written to build/kit-page/, never into dist/.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { scopeUniversalPseudoElements } from "../../../../web/styles/universalRules.ts";

const here = fileURLToPath(new URL(".", import.meta.url));
const webRoot = fileURLToPath(new URL("../../../../web", import.meta.url));

export default defineConfig({
  root: here,
  base: "/",
  publicDir: fileURLToPath(new URL("../../../../web/public", import.meta.url)),
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": webRoot } },
  css: { postcss: { plugins: [scopeUniversalPseudoElements] } },
  logLevel: "warn",
  build: {
    outDir: fileURLToPath(new URL("../../../../build/kit-page", import.meta.url)),
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
  },
});
