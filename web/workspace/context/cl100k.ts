// Token counting with js-tiktoken's "cl100k_base" ranks. The byte-pair merge is the same as
// js-tiktoken's (lowest rank first, leftmost on a tie), kept in a heap: the library rescans
// the whole piece on every merge, which takes seconds for a long run of one character.
import type { TiktokenBPE } from "js-tiktoken/lite";
// The ranks are a file of their own, loaded at run time: the worker and the page's fallback
// share it instead of each bundling a copy.
import ranksUrl from "js-tiktoken/ranks/cl100k_base?url";

/** Thrown for a text that holds a special token: none is allowed. */
export class SpecialTokenError extends Error {}

export interface TokenCounter {
  count(text: string): number;
}

function escapeRegex(text: string): string {
  return text.replace(/[\\^$*+?.()|[\]{}]/g, "\\$&");
}

function base64ToLatin1(token: string): string {
  return atob(token);
}

function utf8Latin1(text: string): string {
  if (/^[\x00-\x7f]*$/.test(text)) return text;
  const bytes = new TextEncoder().encode(text);
  let out = "";
  for (let start = 0; start < bytes.length; start += 0x8000) {
    out += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  }
  return out;
}

/** A min-heap of merge candidates ordered by rank, then by start offset. */
class CandidateHeap {
  private ranks: number[] = [];
  private starts: number[] = [];
  private ends: number[] = [];

  get size(): number {
    return this.ranks.length;
  }

  private less(a: number, b: number): boolean {
    return this.ranks[a] < this.ranks[b] || (this.ranks[a] === this.ranks[b] && this.starts[a] < this.starts[b]);
  }

  private swap(a: number, b: number): void {
    [this.ranks[a], this.ranks[b]] = [this.ranks[b], this.ranks[a]];
    [this.starts[a], this.starts[b]] = [this.starts[b], this.starts[a]];
    [this.ends[a], this.ends[b]] = [this.ends[b], this.ends[a]];
  }

  push(rank: number, start: number, end: number): void {
    this.ranks.push(rank);
    this.starts.push(start);
    this.ends.push(end);
    let at = this.ranks.length - 1;
    while (at > 0) {
      const parent = (at - 1) >> 1;
      if (!this.less(at, parent)) break;
      this.swap(at, parent);
      at = parent;
    }
  }

  pop(): { start: number; end: number } {
    const top = { start: this.starts[0], end: this.ends[0] };
    const last = this.ranks.length - 1;
    this.swap(0, last);
    this.ranks.pop();
    this.starts.pop();
    this.ends.pop();
    let at = 0;
    for (;;) {
      const left = 2 * at + 1;
      const right = left + 1;
      let smallest = at;
      if (left < this.ranks.length && this.less(left, smallest)) smallest = left;
      if (right < this.ranks.length && this.less(right, smallest)) smallest = right;
      if (smallest === at) break;
      this.swap(at, smallest);
      at = smallest;
    }
    return top;
  }
}

/** The "cl100k_base" ranks, from the build's one copy of them. */
export async function loadCl100kRanks(): Promise<TiktokenBPE> {
  const module = (await import(/* @vite-ignore */ ranksUrl)) as { default: TiktokenBPE };
  return module.default;
}

export function createCl100kCounter(ranks: TiktokenBPE): TokenCounter {
  const rankOf = new Map<string, number>();
  let longestToken = 0;
  for (const line of ranks.bpe_ranks.split("\n")) {
    if (!line) continue;
    const [, offsetText, ...tokens] = line.split(" ");
    const offset = Number.parseInt(offsetText, 10);
    tokens.forEach((token, index) => {
      const bytes = base64ToLatin1(token);
      rankOf.set(bytes, offset + index);
      longestToken = Math.max(longestToken, bytes.length);
    });
  }
  const special = new RegExp(Object.keys(ranks.special_tokens).map(escapeRegex).join("|"));
  const pattern = new RegExp(ranks.pat_str, "ug");

  // Number of tokens of one piece (its UTF-8 bytes as Latin-1 characters).
  const countPiece = (piece: string): number => {
    if (piece.length === 1 || rankOf.has(piece)) return 1;
    const n = piece.length;
    // Parts are runs [start, next[start]) of the piece; prev[start] is -2 once merged away.
    const next = new Int32Array(n);
    const prev = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      next[i] = i + 1;
      prev[i] = i - 1;
    }
    const heap = new CandidateHeap();
    const consider = (start: number) => {
      if (start < 0) return;
      const middle = next[start];
      if (middle >= n) return;
      const end = next[middle];
      if (end - start > longestToken) return;
      const rank = rankOf.get(piece.slice(start, end));
      if (rank !== undefined) heap.push(rank, start, end);
    };
    for (let i = 0; i < n - 1; i++) consider(i);
    let parts = n;
    while (heap.size > 0) {
      const { start, end } = heap.pop();
      // Parts only ever grow, so a candidate still holds while its two parts span it exactly.
      if (prev[start] === -2 || next[start] >= n || next[next[start]] !== end) continue;
      const middle = next[start];
      next[start] = end;
      if (end < n) prev[end] = start;
      prev[middle] = -2;
      parts--;
      consider(prev[start]);
      consider(start);
    }
    return parts;
  };

  return {
    count(text: string): number {
      if (!text) return 0;
      const found = special.exec(text);
      if (found) throw new SpecialTokenError(`The text contains a special token that is not allowed: ${found[0]}`);
      let total = 0;
      for (const match of text.matchAll(pattern)) total += countPiece(utf8Latin1(match[0]));
      return total;
    },
  };
}
