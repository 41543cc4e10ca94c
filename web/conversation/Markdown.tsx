// Answers rendered as Markdown: plain CommonMark, the app's own renderers, and code blocks with
// a copy button. A model's text is untrusted: react-markdown's URL filter stays on and raw HTML
// is never rendered.
import { memo, useEffect, useRef, useState, type ComponentProps, type ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import { Check, Copy } from "lucide-react";

const COPIED_MS = 2000;

interface HastNode {
  type: string;
  value?: string;
  children?: HastNode[];
}

function hastText(node: HastNode | undefined): string {
  if (!node) return "";
  if (node.type === "text") return node.value ?? "";
  return (node.children ?? []).map(hastText).join("");
}

/** A fenced or indented code block: its text, a copy button over it, no highlighting. */
export function CodeBlock({ text, children }: { text: string; children?: ReactNode }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const copy = () => {
    void navigator.clipboard.writeText(text.replace(/\n$/, "")).then(
      () => {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      (error: unknown) => console.error("Copying the code failed:", error),
    );
  };
  return (
    <div data-slot="code-block" className="group/code relative my-2 rounded-lg bg-(--code-block-bg,#0d0d12) border border-(--ws-border)">
      <button
        type="button"
        title="Copy code"
        aria-label="Copy code"
        onClick={copy}
        className="absolute top-2 right-2 p-1 rounded-md bg-black/40 text-zinc-300 light:bg-white/80 opacity-0 group-hover/code:opacity-100 focus:opacity-100 transition-opacity"
      >
        {copied ? <Check className="w-4 h-4" /> : <Copy className="w-4 h-4" />}
      </button>
      <pre className="overflow-x-auto p-3 text-xs font-mono text-zinc-100">
        <code>{children ?? text}</code>
      </pre>
    </div>
  );
}

function InlineCode({ children }: ComponentProps<"code">) {
  return <code className="px-1 py-0.5 rounded bg-zinc-800 border border-zinc-700 text-[0.85em] font-mono text-zinc-100">{children}</code>;
}

function BlockCode({ node }: ComponentProps<"pre"> & { node?: unknown }) {
  const text = hastText(node as HastNode | undefined);
  return <CodeBlock text={text} />;
}

/** The chat node's renderers. */
export const NODE_MARKDOWN: Components = {
  h1: ({ children }) => <h1 className="text-lg font-bold mt-3 mb-2">{children}</h1>,
  h2: ({ children }) => <h2 className="text-base font-bold mt-3 mb-2">{children}</h2>,
  h3: ({ children }) => <h3 className="text-sm font-bold mt-2 mb-1">{children}</h3>,
  ul: ({ children }) => <ul className="list-disc pl-5 my-2 space-y-1">{children}</ul>,
  ol: ({ children }) => <ol className="list-decimal pl-5 my-2 space-y-1">{children}</ol>,
  li: ({ children }) => <li>{children}</li>,
  blockquote: ({ children }) => <blockquote className="border-l-2 border-zinc-600 pl-3 my-2 text-zinc-400">{children}</blockquote>,
  p: ({ children }) => <div className="my-2">{children}</div>,
  a: ({ href, children }) => (
    <a href={href} target="_blank" rel="noopener noreferrer" className="text-blue-400 light:text-blue-700 underline">
      {children}
    </a>
  ),
  pre: BlockCode,
  code: InlineCode,
};

/** The sidebar's renderers: fewer heading levels, links without a rel value. */
export const SIDEBAR_MARKDOWN: Components = {
  h1: NODE_MARKDOWN.h1,
  h2: NODE_MARKDOWN.h2,
  p: NODE_MARKDOWN.p,
  ul: NODE_MARKDOWN.ul,
  ol: NODE_MARKDOWN.ol,
  li: NODE_MARKDOWN.li,
  a: ({ href, children }) => (
    <a href={href} target="_blank" className="text-blue-400 light:text-blue-700 underline">
      {children}
    </a>
  ),
  pre: BlockCode,
  code: InlineCode,
};

/** One message's Markdown, rendered again only when its text changes. */
export const MarkdownText = memo(function MarkdownText({ text, components }: { text: string; components: Components }) {
  return <ReactMarkdown components={components}>{text}</ReactMarkdown>;
});
