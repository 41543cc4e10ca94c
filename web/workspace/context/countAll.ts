import type { TokenCounter } from "./cl100k";

/** A count, or the text of the error that stopped it. */
export type CountResult = number | { error: string };

export interface CountRequest {
  id: number;
  texts: string[];
}

export interface CountReply {
  id: number;
  results: CountResult[];
}

export function countAll(counter: TokenCounter, texts: readonly string[]): CountResult[] {
  return texts.map((text) => {
    try {
      return counter.count(text);
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error) };
    }
  });
}
