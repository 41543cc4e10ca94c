// The local model server as the page speaks to it: the model list, the streamed pull progress
// and the start-up copy of its models into the catalogue.
import { isPlainObject } from "@/storage/persisted";
import { LOCAL_PROVIDER_ID, type LocalModelInput } from "./modelStore";

/** The catalogue entries of a model list answer, in its order; no `models` list is a failure. */
export function localModelEntries(body: unknown): LocalModelInput[] {
  if (!isPlainObject(body) || !Array.isArray(body.models)) throw new Error("The local server answered without a model list.");
  return body.models.filter(isPlainObject).map((item) => {
    const name = String(item.name);
    const entry: LocalModelInput = { id: name, name, provider: LOCAL_PROVIDER_ID, enabled: true, capabilities: ["chat"] };
    const details = item.details;
    if (isPlainObject(details) && details.context_length !== undefined) entry.contextLength = details.context_length as number | null;
    return entry;
  });
}

/** The server's models, or null when it answers with an error status. */
export async function fetchLocalModels(baseUrl: string): Promise<LocalModelInput[] | null> {
  const response = await fetch(`${baseUrl}/api/tags`);
  if (!response.ok) return null;
  return localModelEntries(await response.json());
}

/** The longest line the page reads from the local model server, as the native stream readers hold. */
export const MAX_LINE_BYTES = 16 * 1024 * 1024;
export const LINE_TOO_LONG = "The local model server sent a line longer than 16 MiB; the rest was not read.";

/**
 * Cuts the local model server's streamed body into its lines at "\n", whatever the chunking:
 * characters cut across chunks are decoded once, an unterminated last line is never given out.
 * Only the unfinished line is held, as bytes; one that grows past MAX_LINE_BYTES is dropped and
 * marks the reader `overlong`, so a server that never ends a line cannot fill the page's memory.
 * The reader's caller then stops reading and fails with LINE_TOO_LONG.
 */
export class NdjsonLines {
  private readonly decoder = new TextDecoder();
  private held: Uint8Array[] = [];
  private heldBytes = 0;
  private tooLong = false;

  /** An unfinished line grew past the limit: nothing more is given out. */
  get overlong(): boolean {
    return this.tooLong;
  }

  push(chunk: Uint8Array): string[] {
    if (this.tooLong) return [];
    const lines: string[] = [];
    let start = 0;
    for (let end = chunk.indexOf(0x0a); end !== -1; end = chunk.indexOf(0x0a, start)) {
      // Decoding up to and with the "\n" ends any character the line left unfinished.
      lines.push(this.decode(chunk.subarray(start, end + 1)).slice(0, -1));
      start = end + 1;
    }
    const rest = chunk.subarray(start);
    if (this.heldBytes + rest.length > MAX_LINE_BYTES) {
      this.held = [];
      this.heldBytes = 0;
      this.tooLong = true;
    } else if (rest.length > 0) {
      this.held.push(rest.slice());
      this.heldBytes += rest.length;
    }
    return lines;
  }

  private decode(end: Uint8Array): string {
    const text = this.held.map((piece) => this.decoder.decode(piece, { stream: true })).join("") + this.decoder.decode(end, { stream: true });
    this.held = [];
    this.heldBytes = 0;
    return text;
  }
}

/** One line of a pull's progress. */
export interface PullProgress {
  status?: string;
  total?: number;
  completed?: number;
}

/**
 * Reads a pull's body as its JSON lines: a line that is not JSON is skipped, an unterminated
 * last line is dropped, and a line past the limit marks the reader `overlong`.
 */
export class PullLineReader {
  private readonly lines = new NdjsonLines();

  get overlong(): boolean {
    return this.lines.overlong;
  }

  push(chunk: Uint8Array): PullProgress[] {
    const parsed: PullProgress[] = [];
    for (const line of this.lines.push(chunk)) {
      if (line.trim() === "") continue;
      try {
        const value: unknown = JSON.parse(line);
        if (isPlainObject(value)) parsed.push(value as PullProgress);
      } catch (error) {
        console.warn("Skipping invalid JSON chunk", error);
      }
    }
    return parsed;
  }
}

const UNITS = ["B", "KB", "MB", "GB", "TB"];

/** A byte count for people: the largest unit it reaches (up to TB), one decimal, no ".0". */
export function formatBytes(count: number): string {
  if (count === 0) return "0 B";
  let index = 0;
  while (index < UNITS.length - 1 && count >= 1024 ** (index + 1)) index++;
  const value = Math.round((count / 1024 ** index) * 10) / 10;
  return `${value} ${UNITS[index]}`;
}
