import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import fixture from "./kit-classes.test.json";
import { Button, buttonVariants } from "./button";
import { Badge } from "./badge";
import { Input } from "./input";
import { Command, CommandEmpty, CommandList } from "./command";
import { Accordion, AccordionContent, AccordionItem, AccordionTrigger } from "./accordion";
import { Dialog, DialogContent, DialogTitle } from "./dialog";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./dropdown-menu";
import { cn } from "./utils";

// jsdom has no ResizeObserver; cmdk's list measures itself with one.
if (!("ResizeObserver" in globalThis)) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}

const classes = (element: Element) => (element.getAttribute("class") ?? "").split(" ");

describe("buttonVariants", () => {
  const { base, variant, size } = fixture.button;
  test.each(Object.keys(variant))("variant %s with the default size", (name) => {
    expect(cn(buttonVariants({ variant: name as never }))).toBe(
      cn(base, variant[name as keyof typeof variant], size.default),
    );
  });
  test.each(Object.keys(size))("size %s", (name) => {
    expect(cn(buttonVariants({ size: name as never }))).toBe(cn(base, variant.default, size[name as keyof typeof size]));
  });
  test("a null variant selects nothing", () => {
    expect(cn(buttonVariants({ variant: null, size: null }))).toBe(cn(base));
  });
  test("size sm replaces the base gap and keeps one rounded-md", () => {
    const list = cn(buttonVariants({ size: "sm" })).split(" ");
    expect(list).toContain("gap-1.5");
    expect(list).not.toContain("gap-2");
    expect(list.filter((name) => name === "rounded-md")).toHaveLength(1);
  });
});

describe("wrappers", () => {
  test("a caller's class wins a conflict", () => {
    render(
      <>
        <Button className="rounded-full">Round</Button>
        <Input className="h-12" placeholder="tall" />
      </>,
    );
    const button = classes(screen.getByText("Round"));
    expect(button).toContain("rounded-full");
    expect(button).not.toContain("rounded-md");
    const input = classes(screen.getByPlaceholderText("tall"));
    expect(input).toContain("h-12");
    expect(input).not.toContain("h-9");
  });

  test("the link variant keeps the size classes", () => {
    render(<Button variant="link">Link</Button>);
    expect(classes(screen.getByText("Link"))).toEqual(expect.arrayContaining(["h-9", "px-4", "py-2", "text-primary"]));
  });

  test("asChild puts the button's slot and classes on the child", () => {
    render(
      <Button asChild variant="outline">
        <a href="#x" className="ml-2">
          Go
        </a>
      </Button>,
    );
    const link = screen.getByText("Go");
    expect(link.tagName).toBe("A");
    expect(link.dataset.slot).toBe("button");
    expect(classes(link)).toEqual(expect.arrayContaining(["ml-2", "border", "bg-background"]));
  });

  test("Badge: variant classes then the caller's", () => {
    render(
      <Badge variant="outline" className="px-3">
        B
      </Badge>,
    );
    const badge = screen.getByText("B");
    expect(badge.dataset.slot).toBe("badge");
    expect(badge.getAttribute("class")).toBe(
      cn(fixture.badge.base, fixture.badge.variant.outline, "px-3"),
    );
  });

  test("CommandEmpty: a caller's className replaces the defaults whole", () => {
    render(
      <Command>
        <CommandList>
          <CommandEmpty className="p-2 text-xs">None</CommandEmpty>
        </CommandList>
      </Command>,
    );
    expect(screen.getByText("None").getAttribute("class")).toBe("p-2 text-xs");
  });

  test("AccordionContent: the caller's className styles the inner block", () => {
    render(
      <Accordion type="single" defaultValue="a">
        <AccordionItem value="a">
          <AccordionTrigger>T</AccordionTrigger>
          <AccordionContent className="text-red-400">Body</AccordionContent>
        </AccordionItem>
      </Accordion>,
    );
    const inner = screen.getByText("Body");
    expect(inner.getAttribute("class")).toBe("pt-0 pb-4 text-red-400");
    expect(inner.parentElement?.dataset.slot).toBe("accordion-content");
    expect(inner.parentElement?.getAttribute("class")).toBe(fixture.slots["accordion-content"]);
    expect(screen.getByText("T").closest("h3")?.getAttribute("class")).toBe("flex");
  });

  test("DialogContent: a close button with the text Close, none with showCloseButton false", () => {
    const { unmount } = render(
      <Dialog open>
        <DialogContent>
          <DialogTitle>One</DialogTitle>
        </DialogContent>
      </Dialog>,
    );
    const close = document.querySelector("[data-slot=dialog-close]");
    expect(close?.tagName).toBe("BUTTON");
    expect(close?.textContent).toBe("Close");
    expect(close?.parentElement?.dataset.slot).toBe("dialog-content");
    unmount();
    render(
      <Dialog open>
        <DialogContent showCloseButton={false}>
          <DialogTitle>Two</DialogTitle>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.getByText("Two")).toBeInTheDocument();
    expect(document.querySelector("[data-slot=dialog-close]")).toBeNull();
  });

  test("DropdownMenuItem writes data-inset and data-variant", () => {
    render(
      <DropdownMenu open>
        <DropdownMenuTrigger>Open</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem inset variant="destructive">
            Delete
          </DropdownMenuItem>
          <DropdownMenuItem>Plain</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    const item = screen.getByText("Delete");
    expect(item.dataset.inset).toBe("true");
    expect(item.dataset.variant).toBe("destructive");
    expect(screen.getByText("Plain").dataset.variant).toBe("default");
    expect(screen.getByText("Plain").hasAttribute("data-inset")).toBe(false);
  });
});
