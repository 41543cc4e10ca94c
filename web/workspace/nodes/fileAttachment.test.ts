import { File as FileIcon, FileCode, FileImage, FileText } from "lucide-react";
import { describe, expect, it } from "vitest";
import type { CanvasNode } from "@/workspace/stores/types";
import { fileSizeError, fileTypeIcon, formatFileSize, MAX_FILE_BYTES, storageFitError } from "./fileAttachment";

describe("file attachment rules", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1024 * 1024 - 1, "1024.0 KB"],
    [2_500_000, "2.4 MB"],
  ])("writes %i bytes as %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it("accepts exactly 5 MiB and refuses one byte more", () => {
    expect(fileSizeError(MAX_FILE_BYTES)).toBeNull();
    expect(fileSizeError(5_242_881)).toBe("File too large (max 5 MB). Got 5.0 MB.");
  });

  it.each([
    ["image/png", FileImage],
    ["application/pdf", FileText],
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", FileText],
    ["text/markdown", FileCode],
    ["application/json", FileCode],
    ["application/octet-stream", FileIcon],
  ])("draws %s with its icon", (mimeType, icon) => {
    expect(fileTypeIcon(mimeType)).toBe(icon);
  });

  it("refuses what storage cannot hold, counting two bytes a character once one is above U+00FF", () => {
    const withText = (text: string): CanvasNode[] => [{ id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "", text } }];
    localStorage.setItem("other", "x".repeat(2_000_000));
    expect(storageFitError("c", withText("a".repeat(3_000_000)), [])).toBeNull();
    expect(storageFitError("c", withText(`ü${"a".repeat(1_700_000)}`), [])).toBeNull();
    expect(storageFitError("c", withText(`日${"a".repeat(1_700_000)}`), [])).toMatch(/^Local storage is full: .* only 3\.1 MB is left/);
  });
});
