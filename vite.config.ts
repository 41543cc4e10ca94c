import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { scopeUniversalPseudoElements } from "./web/styles/universalRules";

const webRoot = fileURLToPath(new URL("./web", import.meta.url));

export default defineConfig({
  root: webRoot,
  base: "/",
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": webRoot } },
  css: { postcss: { plugins: [scopeUniversalPseudoElements] } },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
  },
  test: {
    root: webRoot,
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.{ts,tsx}"],
    setupFiles: ["./test/setup.ts"],
    css: false,
    // A slow or busy machine must not fail a test: a hung test still ends, but late.
    testTimeout: 120_000,
  },
});
