// The limit of the chat streaming benchmark: the same growing text, taken on the same schedule as
// the fake provider sends it, rendered with react-markdown once per frame and nothing else.
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import ReactMarkdown from "react-markdown";

declare global {
  interface Window {
    /** Streams `pieces`, piece i due `i * pieceMs` after the start; resolves when all are shown. */
    __bareMarkdown: (pieces: string[], pieceMs: number) => Promise<void>;
  }
}

let show: (text: string) => void = () => {};

function BareMarkdown() {
  const [text, setText] = useState("");
  show = setText;
  return <ReactMarkdown>{text}</ReactMarkdown>;
}

window.__bareMarkdown = (pieces, pieceMs) =>
  new Promise((resolve) => {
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

createRoot(document.getElementById("root")!).render(<BareMarkdown />);
