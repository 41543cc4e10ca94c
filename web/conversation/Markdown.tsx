// Answers rendered as Markdown: plain CommonMark, the app's own renderers, and code blocks with
// a copy button. A model's text is untrusted: react-markdown's URL filter stays on, raw HTML is
// never rendered, and only pictures carried in the text itself are drawn.
import { Fragment, memo, useEffect, useRef, useState, type ComponentProps, type ReactNode } from "react";
import ReactMarkdown, { defaultUrlTransform, type Components, type Options } from "react-markdown";
import { Check, Copy } from "lucide-react";

const COPIED_MS = 2000;

interface HastNode {
  type: string;
  value?: string;
  tagName?: string;
  properties?: Record<string, unknown>;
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
      {/* A scroller only while the pointer or the focus is on the block: WebKit kept repainting a
          chat of many code blocks at rest while each was a scroller of its own. */}
      <pre className="overflow-x-hidden group-hover/code:overflow-x-auto group-focus-within/code:overflow-x-auto p-3 text-xs font-mono text-zinc-100">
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

/** A picture whose bytes are in the text itself: drawing it fetches nothing. */
function isInlinePicture(src: unknown): boolean {
  return typeof src === "string" && /^data:image\//i.test(src.trim());
}

/**
 * Drawing a picture fetches its address, so an answer or a shared canvas would make the page
 * contact any host just by being shown. Every other picture becomes a link to its address with
 * its alt text (inside a link, the alt text alone), opened outside as links are.
 */
function rewritePictures(node: HastNode, inLink: boolean): void {
  if (!node.children) return;
  node.children = node.children.map((child) => {
    if (child.type !== "element") return child;
    const properties = child.properties ?? {};
    if (child.tagName === "img" && !isInlinePicture(properties.src)) {
      const src = typeof properties.src === "string" ? properties.src : "";
      const alt = typeof properties.alt === "string" ? properties.alt : "";
      const text: HastNode = { type: "text", value: alt || src };
      return inLink ? text : { type: "element", tagName: "a", properties: { href: src }, children: [text] };
    }
    rewritePictures(child, inLink || child.tagName === "a");
    return child;
  });
}

const picturesAsLinks = () => (tree: object) => rewritePictures(tree as HastNode, false);

/** The URL filter, which also lets the inline pictures left by `picturesAsLinks` keep their bytes. */
const urlTransform: Options["urlTransform"] = (url, key, node) =>
  key === "src" && node.tagName === "img" && isInlinePicture(url) ? url : defaultUrlTransform(url);

/** What every rendering of a text is given besides its renderers. */
const SAFE_CONTENT = { rehypePlugins: [picturesAsLinks], urlTransform } satisfies Options;

/** A top-level block of a parsed text: where it starts and ends. */
export interface BlockSpan {
  start: number;
  end: number;
}

/**
 * The offsets in `text` where it may be cut into parts rendered on their own, given its
 * top-level blocks: the start of the line of each block that follows a blank line, once that
 * line is complete. Such a block begins with nothing left open (a blank line closes every
 * paragraph, and a block that went on would not be a new top-level block), and what that line
 * starts cannot change as the text grows; so the text before the cut and the text after it parse
 * as they do within the whole, whatever is appended later.
 */
export function settledCuts(text: string, blocks: readonly BlockSpan[]): number[] {
  const cuts: number[] = [];
  for (let i = 1; i < blocks.length; i++) {
    const lineStart = text.lastIndexOf("\n", blocks[i].start - 1) + 1;
    const gap = text.slice(blocks[i - 1].end, lineStart);
    const blankBetween = gap.indexOf("\n") !== gap.lastIndexOf("\n");
    const lineComplete = text.indexOf("\n", blocks[i].start) !== -1;
    // A part that starts with a byte-order mark would lose it.
    if (blankBetween && lineComplete && text[lineStart] !== "\uFEFF") cuts.push(lineStart);
  }
  return cuts;
}

/**
 * Whether `text` may hold a link reference definition: those apply to the whole text, so such a
 * text is rendered whole. Conservative: a definition is a paragraph (perhaps in a quote or a list
 * item) that begins with "[" and has "]:" after its label.
 */
export function mayDefineLinks(text: string): boolean {
  return text.includes("]:") && /^[ \t>*+\-.)\d]*\[/m.test(text);
}

interface ParsedRoot {
  children?: Array<{ position?: { start: { offset?: number }; end: { offset?: number } } }>;
}

function blockSpans(tree: ParsedRoot): BlockSpan[] | null {
  const spans: BlockSpan[] = [];
  for (const child of tree.children ?? []) {
    const start = child.position?.start.offset;
    const end = child.position?.end.offset;
    if (start === undefined || end === undefined) return null;
    spans.push({ start, end });
  }
  return spans;
}

/** Where a growing text was found to split: cuts that hold for every text that starts with `text`. */
interface Settled {
  text: string;
  cuts: number[];
}

const Part = memo(function Part({ text, components }: { text: string; components: Components }) {
  return (
    <ReactMarkdown components={components} {...SAFE_CONTENT}>
      {text}
    </ReactMarkdown>
  );
});

/**
 * One message's Markdown, rendered again only when its text changes. A growing answer is
 * rendered in parts: the blocks that have settled keep their rendering, and only the part from
 * the last settled block on is parsed again. Parts are joined with the line break the whole
 * rendering puts between top-level blocks, so the result is the same as rendering it whole.
 */
export const MarkdownText = memo(function MarkdownText({ text, components }: { text: string; components: Components }) {
  const settled = useRef<Settled>({ text: "", cuts: [] });
  if (mayDefineLinks(text)) {
    return (
      <ReactMarkdown components={components} {...SAFE_CONTENT}>
        {text}
      </ReactMarkdown>
    );
  }
  if (!text.startsWith(settled.current.text)) settled.current = { text: "", cuts: [] };
  const { cuts } = settled.current;
  const tailStart = cuts.at(-1) ?? 0;
  const tail = text.slice(tailStart);
  // The tail's own parse tells where it splits; the next rendering starts from there.
  const learn: Options["remarkPlugins"] = [
    () => (tree: object) => {
      const spans = blockSpans(tree as ParsedRoot);
      if (!spans || settled.current.cuts.at(-1) !== cuts.at(-1)) return;
      settled.current = { text, cuts: [...cuts, ...settledCuts(tail, spans).map((cut) => tailStart + cut)] };
    },
  ];
  const parts = [0, ...cuts];
  return (
    <>
      {parts.slice(0, -1).map((start, i) => (
        <Fragment key={start}>
          {i > 0 && "\n"}
          <Part text={text.slice(start, parts[i + 1])} components={components} />
        </Fragment>
      ))}
      {cuts.length > 0 && "\n"}
      <ReactMarkdown components={components} remarkPlugins={learn} {...SAFE_CONTENT}>
        {tail}
      </ReactMarkdown>
    </>
  );
});
