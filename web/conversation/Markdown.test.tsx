import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MarkdownText, NODE_MARKDOWN, SIDEBAR_MARKDOWN } from "./Markdown";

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
