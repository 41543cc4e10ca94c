// What the canvas benchmarks draw: two canvases of 300 nodes, the same canvas for the bare
// flow (plain nodes of the same sizes with the same handles), and the bare page's build.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const bareRoot = path.join(repoRoot, "bench", "page", "bare-flow");
export const bareOut = path.join(repoRoot, "build", "bench-page");
export const NODE_COUNT = 300;
/** The node that is dragged and typed into: in the middle of the canvas, clear of its header. */
export const DRAGGED = "n149";

const TEXT_SIZE = { width: 384, height: 248 };
const FILE_SIZE = { width: 320, height: 220 };
const at = (i) => ({ x: (i % 20) * 450, y: Math.floor(i / 20) * 300 });
const textNode = (id, i) => ({ id, type: "text", position: at(i), data: { id, title: "Text Prompt", text: `Prompt ${i}` }, style: { ...TEXT_SIZE } });
const fileNode = (id, i) => ({ id, type: "file", position: at(i), data: { id, title: "File", label: "" }, style: { ...FILE_SIZE } });
const edge = (source, target) => ({ id: `e-${source}-${target}`, source, target, type: "pulse" });

// A text node has no input handle, so edges between text nodes are not drawn.
export const TEXT_CANVAS = "300 text nodes, 300 edges (not drawn)";
export const MIXED_CANVAS = "150 text + 150 file nodes, 300 edges drawn";
export const canvases = {
  [TEXT_CANVAS]: {
    nodes: Array.from({ length: NODE_COUNT }, (_, i) => textNode(`n${i}`, i)),
    edges: Array.from({ length: NODE_COUNT }, (_, i) => edge(`n${i}`, `n${(i * 7 + 1) % NODE_COUNT}`)),
  },
  [MIXED_CANVAS]: {
    nodes: Array.from({ length: NODE_COUNT }, (_, i) => (i < NODE_COUNT / 2 ? textNode(`n${i}`, i) : fileNode(`n${i}`, i))),
    edges: Array.from({ length: NODE_COUNT / 2 }, (_, i) => [
      edge(`n${i}`, `n${NODE_COUNT / 2 + i}`),
      edge(`n${NODE_COUNT / 2 + i}`, `n${NODE_COUNT / 2 + ((i + 1) % (NODE_COUNT / 2))}`),
    ]).flat(),
  },
};

/** The same canvas for the bare flow. */
export function bareFlow({ nodes, edges }) {
  return {
    nodes: nodes.map((node) => ({
      id: node.id,
      type: node.type === "chat" ? "chat" : "bare",
      position: node.position,
      data: {
        title: node.data.title,
        target: node.type === "file",
        ...(node.type === "text" ? { text: node.data.text } : {}),
        ...(node.type === "chat" ? { messages: node.data.messages } : {}),
      },
      style: node.style,
    })),
    edges: edges.map(({ id, source, target }) => ({ id, source, target })),
  };
}

/** Builds the bare page into `bareOut`, to be served under /bare/; resolves to its files by path. */
export async function buildBarePage() {
  await build({
    configFile: false,
    root: bareRoot,
    base: "/bare/",
    logLevel: "warn",
    plugins: [react()],
    build: { outDir: bareOut, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
  });
  const files = {};
  for (const file of fs.readdirSync(bareOut, { recursive: true })) {
    const full = path.join(bareOut, file);
    if (fs.statSync(full).isFile()) files[`/bare/${file.split(path.sep).join("/")}`] = fs.readFileSync(full);
  }
  files["/bare/"] = files["/bare/index.html"];
  return files;
}
