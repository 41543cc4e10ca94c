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

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const SPACE = 0x20;
const PADDING = 0x3d;

function fnv1a(bytes: Uint8Array, start: number, end: number): number {
  let hash = 0x811c9dc5;
  for (let i = start; i < end; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193);
  return hash >>> 0;
}

/**
 * The ranks as one byte buffer of every token in rank order and an open-addressed hash index of
 * ranks: about 2 MB, built without a string per token (a Map of 100,000 strings took ~20 MB).
 */
export class RankTable {
  /** The longest token, in bytes. */
  readonly longest: number;
  private readonly bytes: Uint8Array;
  /** Token `rank` is bytes[starts[rank], starts[rank + 1]). */
  private readonly starts: Uint32Array;
  /** rank + 1 per slot, 0 when empty. */
  private readonly slots: Int32Array;
  private readonly mask: number;

  constructor({ bpe_ranks: text }: TiktokenBPE) {
    const sextet = new Int8Array(128).fill(-1);
    for (let i = 0; i < BASE64.length; i++) sextet[BASE64.charCodeAt(i)] = i;
    // Bounds: a token takes at least two characters and a separator; four characters make at most three bytes.
    const bytes = new Uint8Array(Math.ceil(text.length / 4) * 3);
    const starts = new Uint32Array(Math.floor(text.length / 3) + 2);
    let size = 0;
    let count = 0;
    let longest = 0;
    let at = 0;
    // Lines are "<anything> <rank of the line's first token> <base64 token> <base64 token>...".
    while (at < text.length) {
      let lineEnd = text.indexOf("\n", at);
      if (lineEnd < 0) lineEnd = text.length;
      if (lineEnd > at) {
        const rankAt = text.indexOf(" ", at) + 1;
        at = text.indexOf(" ", rankAt);
        if (at < 0 || at > lineEnd) at = lineEnd;
        const firstRank = Number(text.slice(rankAt, at));
        if (firstRank !== count) throw new Error(`The ranks do not follow each other: ${firstRank} after ${count}`);
      }
      while (at < lineEnd) {
        at++; // the space before a token
        let bits = 0;
        let buffer = 0;
        for (; at < lineEnd && text.charCodeAt(at) !== SPACE; at++) {
          const code = text.charCodeAt(at);
          if (code === PADDING) continue;
          const value = code < 128 ? sextet[code] : -1;
          if (value < 0) throw new Error(`Not a base64 rank at character ${at}`);
          buffer = ((buffer << 6) | value) & 0x3fff;
          bits += 6;
          if (bits >= 8) {
            bits -= 8;
            bytes[size++] = (buffer >> bits) & 0xff;
          }
        }
        longest = Math.max(longest, size - starts[count]);
        starts[++count] = size;
      }
      at = lineEnd + 1;
    }
    this.bytes = bytes.slice(0, size);
    this.starts = starts.slice(0, count + 1);
    this.longest = longest;
    // At most half full, so a missing piece is told after one or two probes.
    let capacity = 1;
    while (capacity < count * 2) capacity *= 2;
    this.mask = capacity - 1;
    this.slots = new Int32Array(capacity);
    for (let rank = 0; rank < count; rank++) {
      let slot = fnv1a(this.bytes, this.starts[rank], this.starts[rank + 1]) & this.mask;
      while (this.slots[slot] !== 0) slot = (slot + 1) & this.mask;
      this.slots[slot] = rank + 1;
    }
  }

  /** The rank of the token piece[start, end), or -1 if it is none. */
  rank(piece: Uint8Array, start: number, end: number): number {
    const length = end - start;
    if (length > this.longest) return -1;
    for (let slot = fnv1a(piece, start, end) & this.mask; ; slot = (slot + 1) & this.mask) {
      const entry = this.slots[slot];
      if (entry === 0) return -1;
      const from = this.starts[entry - 1];
      if (this.starts[entry] - from !== length) continue;
      let same = true;
      for (let i = 0; i < length && same; i++) same = this.bytes[from + i] === piece[start + i];
      if (same) return entry - 1;
    }
  }
}

export function createCl100kCounter(ranks: TiktokenBPE): TokenCounter {
  const table = new RankTable(ranks);
  const special = new RegExp(Object.keys(ranks.special_tokens).map(escapeRegex).join("|"));
  const pattern = new RegExp(ranks.pat_str, "ug");
  const encoder = new TextEncoder();
  let piece = new Uint8Array(256);

  // Number of tokens of one piece, its first n bytes of `piece`.
  const countPiece = (n: number): number => {
    if (n === 1 || table.rank(piece, 0, n) >= 0) return 1;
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
      const rank = table.rank(piece, start, end);
      if (rank >= 0) heap.push(rank, start, end);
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
      for (const [match] of text.matchAll(pattern)) {
        // A UTF-16 unit takes at most three UTF-8 bytes.
        if (piece.length < match.length * 3) piece = new Uint8Array(match.length * 3);
        let n = 0;
        for (; n < match.length; n++) {
          const code = match.charCodeAt(n);
          if (code >= 0x80) {
            n = encoder.encodeInto(match, piece).written;
            break;
          }
          piece[n] = code;
        }
        total += countPiece(n);
      }
      return total;
    },
  };
}
