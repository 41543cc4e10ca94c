import { afterEach, describe, expect, it, vi } from "vitest";
import { isFileManagerDrop, readDroppedFiles } from "./droppedFile";

function installBridge(answer: (command: string, args: unknown) => Promise<unknown>) {
  const invoke = vi.fn(answer);
  Object.defineProperty(window, "__ZIRVANTA__", {
    value: { invoke, transformCallback: vi.fn(), unregisterCallback: vi.fn() },
    configurable: true,
    writable: true,
  });
  return invoke;
}

afterEach(() => {
  delete (window as unknown as { __ZIRVANTA__?: unknown }).__ZIRVANTA__;
});

describe("isFileManagerDrop", () => {
  it("tells a file manager's drop from a picked or in-page one", () => {
    const files = (n: number) => ({ length: n }) as FileList;
    expect(isFileManagerDrop({ types: ["text/uri-list", "text/html"], files: files(0) })).toBe(true);
    expect(isFileManagerDrop({ types: ["Files"], files: files(1) })).toBe(false);
    expect(isFileManagerDrop({ types: ["text/plain"], files: files(0) })).toBe(false);
    expect(isFileManagerDrop(null)).toBe(false);
  });
});

describe("readDroppedFiles", () => {
  it("turns the shell's answer into Files with the dropped bytes", async () => {
    const invoke = installBridge(async () => [{ name: "notes.md", type: "text/markdown", size: 2, bytes: btoa("a\u00e9") }]);
    const [read] = await readDroppedFiles();
    expect(invoke).toHaveBeenCalledWith("plugin:drop|read_files", {}, undefined);
    expect(read).toMatchObject({ name: "notes.md", type: "text/markdown", size: 2 });
    expect(read.file?.name).toBe("notes.md");
    expect(read.file?.type).toBe("text/markdown");
    expect(new Uint8Array(await read.file!.arrayBuffer())).toEqual(new Uint8Array([0x61, 0xe9]));
  });

  it("gives no contents for a file over the limit, and passes a refusal on", async () => {
    installBridge(async () => [{ name: "big.pdf", type: "application/pdf", size: 6 * 1024 * 1024, bytes: null }]);
    await expect(readDroppedFiles()).resolves.toEqual([{ name: "big.pdf", type: "application/pdf", size: 6 * 1024 * 1024, file: null }]);
    installBridge(() => Promise.reject("Cannot read the dropped file /x: it is not a regular file"));
    await expect(readDroppedFiles()).rejects.toBe("Cannot read the dropped file /x: it is not a regular file");
  });
});
