import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import ReactMarkdown from "react-markdown";
import { MarkdownText, mayDefineLinks, NODE_MARKDOWN, settledCuts, SIDEBAR_MARKDOWN } from "./Markdown";

afterEach(() => vi.restoreAllMocks());

describe("answers as Markdown", () => {
  it("keeps a code span inline and gives a fenced block a copy button that copies its text", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { container } = render(<MarkdownText text={"Use `npm ci` first.\n\n```js\nconst a = 1;\nlog(a);\n```\n"} components={NODE_MARKDOWN} />);
    expect(screen.getByText("npm ci").closest("[data-slot=code-block]")).toBeNull();
    expect(container.querySelectorAll("[data-slot=code-block]")).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByTitle("Copy code")));
    expect(writeText).toHaveBeenCalledWith("const a = 1;\nlog(a);");
  });

  it.each([
    ["node", NODE_MARKDOWN, "noopener noreferrer"],
    ["sidebar", SIDEBAR_MARKDOWN, null],
  ])("opens links outside from the %s, and renders no raw HTML nor script addresses", (_view, components, rel) => {
    const { container } = render(
      <MarkdownText text={'[site](https://example.com) [bad](javascript:alert(1)) <img src=x onerror="alert(1)">'} components={components} />,
    );
    const site = screen.getByText("site");
    expect(site).toHaveAttribute("href", "https://example.com");
    expect(site).toHaveAttribute("target", "_blank");
    expect(site.getAttribute("rel")).toBe(rel);
    expect(screen.getByText("bad").getAttribute("href") ?? "").not.toContain("javascript");
    expect(container.querySelector("img")).toBeNull();
  });
});

// A 1×1 PNG: a picture carried in the text itself.
const DOT = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
const PICTURE = "https://host.example/p.png";

describe("pictures in an answer", () => {
  it.each<[string, string, Array<[string, string | null]>, string | null]>([
    ["inline", `See ![a cat](${PICTURE}) here.`, [["a cat", PICTURE]], null],
    ["reference-style", `See ![a cat][pic].\n\n[pic]: ${PICTURE}`, [["a cat", PICTURE]], null],
    ["reference-style, collapsed", `![pic][]\n\n[pic]: ${PICTURE} "Title"`, [["pic", PICTURE]], null],
    ["inside a link", `[![a cat](${PICTURE})](https://site.example/)`, [["a cat", "https://site.example/"]], null],
    ["inside a link, beside its text", `[go ![a cat](${PICTURE}) now](https://site.example/)`, [["go a cat now", "https://site.example/"]], null],
    ["without alt text", `![](${PICTURE})`, [[PICTURE, PICTURE]], null],
    ["a relative address", "![a cat](p.png)", [["a cat", "p.png"]], null],
    ["a script address", "![a cat](javascript:alert(1))", [["a cat", ""]], null],
    ["an inline data picture", `![dot](${DOT})`, [], DOT],
    ["an inline data picture inside a link", `[![dot](${DOT})](https://site.example/)`, [["", "https://site.example/"]], DOT],
    ["a data address that is no picture", "![page](data:text/html,<b>hi</b>)", [["page", ""]], null],
    ["raw HTML", `<img src="${PICTURE}"> <picture><source srcset="${PICTURE}"></picture>`, [], null],
  ])("%s: draws only what the text holds, the rest as links", (_case, text, links, drawn) => {
    for (const components of [NODE_MARKDOWN, SIDEBAR_MARKDOWN]) {
      const { container, unmount } = render(<MarkdownText text={text} components={components} />);
      const anchors = [...container.querySelectorAll("a")];
      expect(anchors.map((anchor) => [anchor.textContent, anchor.getAttribute("href")])).toEqual(links);
      expect(anchors.every((anchor) => anchor.getAttribute("target") === "_blank")).toBe(true);
      expect([...container.querySelectorAll("img")].map((image) => image.getAttribute("src"))).toEqual(drawn === null ? [] : [drawn]);
      expect(container.querySelectorAll("source, picture, video, audio, iframe").length).toBe(0);
      unmount();
    }
  });
});

// Texts that stress where a growing answer may be cut: blocks that go on after a blank line
// (lists, indented and fenced code, quotes, HTML), headings made by the next line, definitions.
const GROWING_TEXTS: Array<[string, string]> = [
  ["sections with code", "## One: a b\n\nSome `code` and **bold** text.\n\n- x\n- y\n\n```js\nconst a = 1;\n\nlog(a);\n```\n\n## Two\n\nEnd.\n"],
  ["lists that become loose", "- a\n- b\n\n- c\n\npara\n\n1. x\n2. y\n\n3. z\n\n2) p\n\n* q\n\n+ r\n"],
  ["indented code and quotes", "    code\n\n    more\n\npara\n\n> q\n\n> r\n\n> s\nlazy\n\n>\n"],
  ["a fence left open", "text\n\n```\ncode\n\nmore\n\n~~~\n"],
  ["html blocks", "<div>\n\nx\n</div>\n\n<!--\n\ncomment\n\n-->\n\n<script>\n\nalert(1)\n</script>\n\nafter\n"],
  ["code inside a list item", "- item\n\n  ```\n  code\n\n```\nafter\n\n- next\n\n      indented\n\nend"],
  ["setext headings and breaks", "para\n===\n\nnext\n---\n\n---\n\n***\n\n# h #\n\n#not\n"],
  ["reference definitions", "[a] and [b][]\n\ntext\n\n[a]: /url\n\n> [b]: /other\n"],
  ["links that start a line", "[x](https://example.com) foo\n\nbar: [y]\n\n[z]\n"],
  ["line endings, tabs and a byte-order mark", "a\r\n\r\n# h\r\n\r\n-\tx\r\n\n\tcode\n\n\uFEFFb\r\rc\n\nd\n"],
];

describe("a growing answer", () => {
  it.each(GROWING_TEXTS)("renders %s at every length as it renders whole", (_name, text) => {
    for (const step of [1, 5, 23]) {
      const growing = render(<MarkdownText text="" components={NODE_MARKDOWN} />);
      const whole = render(<ReactMarkdown components={NODE_MARKDOWN}>{""}</ReactMarkdown>);
      for (let length = 0; ; length = Math.min(text.length, length + step)) {
        const shown = text.slice(0, length);
        growing.rerender(<MarkdownText text={shown} components={NODE_MARKDOWN} />);
        whole.rerender(<ReactMarkdown components={NODE_MARKDOWN}>{shown}</ReactMarkdown>);
        expect(growing.container.innerHTML, `${JSON.stringify(shown)} in steps of ${step}`).toBe(whole.container.innerHTML);
        if (length === text.length) break;
      }
      growing.unmount();
      whole.unmount();
    }
  });

  it("renders a text that does not continue the last one as it renders whole", () => {
    const { container, rerender } = render(<MarkdownText text={"# a\n\nb\n\nc\n\nd"} components={NODE_MARKDOWN} />);
    rerender(<MarkdownText text={"# a\n\nb\n\nc\n\nde"} components={NODE_MARKDOWN} />);
    rerender(<MarkdownText text={"x\n\n- b\n\n- c"} components={NODE_MARKDOWN} />);
    const whole = render(<ReactMarkdown components={NODE_MARKDOWN}>{"x\n\n- b\n\n- c"}</ReactMarkdown>);
    expect(container.innerHTML).toBe(whole.container.innerHTML);
  });
});

describe("where a text may be cut", () => {
  it.each([
    ["after a blank line, once the next line is complete", "a\n\nb\n", [{ start: 0, end: 1 }, { start: 3, end: 4 }], [3]],
    ["not while the next line may still grow", "a\n\nb", [{ start: 0, end: 1 }, { start: 3, end: 4 }], []],
    ["not without a blank line between", "a\n# b\n", [{ start: 0, end: 1 }, { start: 2, end: 5 }], []],
    ["at the start of an indented block's line", "a\n\n   # b\n", [{ start: 0, end: 1 }, { start: 6, end: 9 }], [3]],
  ])("%s", (_case, text, blocks, cuts) => {
    expect(settledCuts(text, blocks)).toEqual(cuts);
  });

  it.each([
    ["[a]: /url", true],
    ["> - [a]:\n  /url", true],
    ["text [a]: b", false],
    ["[a](/url) only", false],
    ["`x[1]:`\n[y]", true],
  ])("%j may define a link: %s", (text, expected) => {
    expect(mayDefineLinks(text)).toBe(expected);
  });
});
