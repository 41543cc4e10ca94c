// How the bare pages take a streamed answer: the pieces on the fake provider's schedule, the
// growing text shown once a frame.
import { flushSync } from "react-dom";

/** Streams `pieces`, piece i due `i * pieceMs` after the start, to `show` once a frame; resolves when all are shown. */
export function streamPaced(pieces: string[], pieceMs: number, show: (text: string) => void): Promise<void> {
  return new Promise((resolve) => {
    const started = performance.now();
    let taken = 0;
    let text = "";
    let shown = "";
    const take = () => {
      const due = Math.min(pieces.length, Math.floor((performance.now() - started) / pieceMs) + 1);
      for (; taken < due; taken++) text += pieces[taken];
      if (taken < pieces.length) setTimeout(take, Math.max(1, pieceMs));
    };
    const frame = () => {
      if (text !== shown) {
        shown = text;
        flushSync(() => show(shown));
      }
      if (taken < pieces.length || shown !== text) requestAnimationFrame(frame);
      else resolve();
    };
    take();
    requestAnimationFrame(frame);
  });
}
