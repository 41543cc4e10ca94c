// The page's folders form layers: each may import its own and those below it, never one above.
// The tests' own helpers (web/test) stand outside the layers.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const LAYERS: readonly (readonly string[])[] = [
  ["bridge"],
  ["storage", "styles"],
  ["ui"],
  ["providers"],
  ["workspace"],
  ["conversation"],
  ["media"],
  ["app"],
];

const root = dirname(fileURLToPath(import.meta.url));
const rank = new Map(LAYERS.flatMap((folders, index) => folders.map((folder) => [folder, index] as const)));

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(entry.name) ? [path] : [];
  });
}

/** The top folder under web/ that an import of `file` names, or null for a package. */
function importedFolder(file: string, specifier: string): string | null {
  let target: string;
  if (specifier.startsWith("@/")) target = join(root, specifier.slice(2));
  else if (specifier.startsWith(".")) target = resolve(dirname(file), specifier);
  else return null;
  return relative(root, target).split(/[\\/]/)[0];
}

function upwardImports(): string[] {
  const found: string[] = [];
  for (const [folder, level] of rank) {
    for (const file of sources(join(root, folder))) {
      const isTest = /\.test\.tsx?$/.test(file);
      const text = readFileSync(file, "utf8");
      for (const match of text.matchAll(/(?:from|import)\s*\(?\s*"([^"]+)"/g)) {
        const target = importedFolder(file, match[1]);
        if (target === null || (isTest && target === "test")) continue;
        const targetLevel = rank.get(target);
        if (targetLevel === undefined || targetLevel > level) found.push(`${relative(root, file)} imports ${match[1]}`);
      }
    }
  }
  return found;
}

describe("page layers", () => {
  it("no folder imports one above it", () => {
    expect(upwardImports()).toEqual([]);
  });

  it("every folder of the page has a layer", () => {
    const folders = readdirSync(root, { withFileTypes: true }).filter((entry) => entry.isDirectory()).map((entry) => entry.name);
    const code = folders.filter((name) => name !== "node_modules" && sources(join(root, name)).length > 0);
    expect(code.filter((name) => name !== "test" && !rank.has(name))).toEqual([]);
  });
});
