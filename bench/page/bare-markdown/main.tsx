// The limit of the chat streaming benchmark: the same growing text, taken on the same schedule as
// the fake provider sends it, rendered with react-markdown once per frame and nothing else.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import ReactMarkdown from "react-markdown";
import { streamPaced } from "../paced";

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

window.__bareMarkdown = (pieces, pieceMs) => streamPaced(pieces, pieceMs, (text) => show(text));

createRoot(document.getElementById("root")!).render(<BareMarkdown />);
