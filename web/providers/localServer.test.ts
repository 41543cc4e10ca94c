import { describe, expect, it, vi } from "vitest";
import { formatBytes, localModelEntries, MAX_LINE_BYTES, NdjsonLines, PullLineReader, type PullProgress } from "./localServer";

const encoder = new TextEncoder();

/** Cuts the bytes of `text` at the given offsets and reads them chunk by chunk. */
function readChunks(text: string, cuts: number[] | "bytewise"): PullProgress[] {
  const bytes = encoder.encode(text);
  const offsets = cuts === "bytewise" ? bytes.map((_, index) => index + 1) : [...cuts, bytes.length];
  const reader = new PullLineReader();
  const seen: PullProgress[] = [];
  let start = 0;
  for (const end of offsets) {
    seen.push(...reader.push(bytes.slice(start, end)));
    start = end;
  }
  return seen;
}

const STREAM = '{"status":"pulling manifest"}\n{"status":"downloading ✓","total":2048,"completed":1024}\n{"status":"success"}\n';
const PARSED = [{ status: "pulling manifest" }, { status: "downloading ✓", total: 2048, completed: 1024 }, { status: "success" }];

describe("the pull stream", () => {
  it.each<[string, string, number[] | "bytewise", PullProgress[]]>([
    ["one chunk", STREAM, [], PARSED],
    ["lines cut in their middle", STREAM, [10, 40, 75], PARSED],
    ["a character cut between its bytes", STREAM, [encoder.encode(STREAM).indexOf(0xe2) + 1], PARSED],
    ["one byte at a time", STREAM, "bytewise", PARSED],
    ["blank lines", '\n\n{"status":"a"}\n   \n', [3], [{ status: "a" }]],
    ["an unterminated last line is dropped", '{"status":"a"}\n{"status":"success"}', [], [{ status: "a" }]],
  ])("%s", (_case, text, cuts, expected) => {
    expect(readChunks(text, cuts)).toEqual(expected);
  });

  it("skips a line that is not JSON and goes on", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(readChunks('{"status":"a"}\nnot json\n{"status":"b"}\n', [12, 20])).toEqual([{ status: "a" }, { status: "b" }]);
    expect(warn).toHaveBeenCalledWith("Skipping invalid JSON chunk", expect.any(SyntaxError));
    warn.mockRestore();
  });
});

describe("the line limit", () => {
  const filler = (count: number) => new Uint8Array(count).fill(0x78);
  const half = MAX_LINE_BYTES / 2;

  it.each<[string, Uint8Array[], number[], boolean]>([
    ["a line of exactly the limit, held over chunks, is read", [filler(half), filler(half), encoder.encode("\n")], [MAX_LINE_BYTES], false],
    ["one byte more is dropped, and nothing after it is read", [filler(half), filler(half + 1), encoder.encode("\n{}\n")], [], true],
    ["the lines a chunk ends before its overlong rest are read", [encoder.encode("{}\n{}\n"), filler(MAX_LINE_BYTES + 1)], [2, 2], true],
  ])("%s", (_case, chunks, lengths, overlong) => {
    const lines = new NdjsonLines();
    expect(chunks.flatMap((chunk) => lines.push(chunk)).map((line) => line.length)).toEqual(lengths);
    expect(lines.overlong).toBe(overlong);
  });
});

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1280, "1.3 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1 MB"],
    [1_073_741_824, "1 GB"],
    [4.5 * 1024 ** 3, "4.5 GB"],
    [1024 ** 4, "1 TB"],
    [1024 ** 5, "1024 TB"],
  ])("%d bytes", (count, expected) => {
    expect(formatBytes(count)).toBe(expected);
  });
});

describe("local model entries", () => {
  it("one chat entry per listed model, with the context length only when the server gives one", () => {
    expect(localModelEntries({ models: [{ name: "llama3:8b", details: { context_length: 8192 } }, { name: "phi", details: {} }] })).toEqual([
      { id: "llama3:8b", name: "llama3:8b", provider: "ollama", enabled: true, capabilities: ["chat"], contextLength: 8192 },
      { id: "phi", name: "phi", provider: "ollama", enabled: true, capabilities: ["chat"] },
    ]);
  });

  it.each([[{}], [null], [{ models: "none" }]])("an answer without a model list is a failure: %j", (body) => {
    expect(() => localModelEntries(body)).toThrow();
  });
});
