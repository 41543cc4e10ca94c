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

/** One line of a pull's progress. */
export interface PullProgress {
  status?: string;
  total?: number;
  completed?: number;
}

/**
 * Splits a pull's body into its JSON lines: characters and lines cut across chunks are joined,
 * a line that is not JSON is skipped, and an unterminated last line is dropped.
 */
export class PullLineReader {
  private readonly decoder = new TextDecoder();
  private buffer = "";

  push(chunk: Uint8Array): PullProgress[] {
    this.buffer += this.decoder.decode(chunk, { stream: true });
    const lines = this.buffer.split("\n");
    this.buffer = lines.pop() ?? "";
    const parsed: PullProgress[] = [];
    for (const line of lines) {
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
