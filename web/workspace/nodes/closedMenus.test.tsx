// A node's menus, popovers, dialogs and selects mount nothing but their triggers until opened,
// and open, close and hand focus back as before, by pointer and by keyboard.
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Dialog as DialogPrimitive, DropdownMenu as MenuPrimitive, Popover as PopoverPrimitive, Select as SelectPrimitive } from "radix-ui";
import { beforeEach, describe, expect, it } from "vitest";
import { open, textNode, useMediaTestHooks } from "@/test/mediaNodes";
import { useModelStore } from "@/providers/modelStore";
import type { CanvasNode } from "@/workspace/stores/types";

useMediaTestHooks();

beforeEach(() => {
  useModelStore.setState({
    models: [
      { id: "gpt-x", name: "GPT X", provider: "openai", modelId: "gpt-x-2", enabled: true },
      { id: "gpt-y", name: "GPT Y", provider: "openai", modelId: "gpt-y-2", enabled: true },
    ],
  });
});

const chatNode: CanvasNode = { id: "c", type: "chat", position: { x: 0, y: 0 }, data: { id: "c", title: "Chat", model: "gpt-x", messages: [] } } as CanvasNode;

const RADIX_ROOTS = new Map<unknown, string>([
  [MenuPrimitive.Root, "menu"],
  [PopoverPrimitive.Root, "popover"],
  [DialogPrimitive.Root, "dialog"],
  [SelectPrimitive.Root, "select"],
]);

interface Fiber {
  type: unknown;
  child: Fiber | null;
  sibling: Fiber | null;
  stateNode: unknown;
}

/** The Radix roots mounted anywhere in the rendered tree, by kind. */
function mountedRoots(container: HTMLElement): string[] {
  const key = Object.keys(container).find((name) => name.startsWith("__reactContainer$"))!;
  const found: string[] = [];
  // The container keeps the root's first fiber; the tree drawn now hangs from the root's current one.
  const first = (container as unknown as Record<string, Fiber>)[key];
  const stack: Fiber[] = [(first.stateNode as { current: Fiber }).current];
  while (stack.length > 0) {
    const fiber = stack.pop()!;
    const kind = RADIX_ROOTS.get(fiber.type);
    if (kind) found.push(kind);
    if (fiber.sibling) stack.push(fiber.sibling);
    if (fiber.child) stack.push(fiber.child);
  }
  return found.sort();
}

const openContent = () => document.querySelectorAll("[role=menu], [role=dialog], [role=alertdialog], [role=listbox], [data-radix-popper-content-wrapper]");

/** Leaves focus on the page's body, as a click on the empty pane does. */
async function moveFocusAway() {
  await act(async () => (document.activeElement as HTMLElement | null)?.blur());
}

describe("closed menus, popovers, dialogs and selects", () => {
  it("mount no root and no content on a node until one is opened", () => {
    const { container } = open([textNode("t", "hello"), chatNode]);
    expect(screen.getAllByLabelText("Node Options")).toHaveLength(2);
    expect(screen.getByLabelText("Model")).toHaveTextContent("GPT X");
    expect(mountedRoots(container)).toEqual([]);
    expect(openContent()).toHaveLength(0);
  });

  it("draws a closed trigger as its root does", () => {
    open([chatNode]);
    const menu = screen.getByLabelText("Node Options");
    expect(menu).toHaveAttribute("aria-haspopup", "menu");
    expect(menu).toHaveAttribute("aria-expanded", "false");
    expect(menu).toHaveAttribute("data-state", "closed");
    expect(menu).toHaveAttribute("type", "button");
    const model = screen.getByLabelText("Model");
    expect(model).toHaveAttribute("role", "combobox");
    expect(model).toHaveAttribute("data-state", "closed");
    expect(model).not.toHaveAttribute("data-placeholder");
    expect(model.querySelector("[data-slot=select-value]")).toHaveTextContent("GPT X");
  });

  it("opens the node menu by pointer; Escape closes it, hands focus back, and it unmounts once focus moves on", async () => {
    const user = userEvent.setup();
    const { container } = open([textNode("t", "hello")]);
    await user.click(screen.getByLabelText("Node Options"));
    expect(await screen.findByRole("menu")).toHaveTextContent("Duplicate");
    expect(screen.getByLabelText("Node Options")).toHaveAttribute("aria-expanded", "true");
    expect(mountedRoots(container)).toEqual(["menu"]);
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Node Options")));
    await moveFocusAway();
    await waitFor(() => expect(mountedRoots(container)).toEqual([]));
    expect(screen.getByLabelText("Node Options")).toHaveAttribute("data-state", "closed");
  });

  it.each([
    ["Enter", "{Enter}"],
    ["Space", " "],
    ["ArrowDown", "{ArrowDown}"],
  ])("opens the node menu from the keyboard (%s), its first item focused", async (_name, keys) => {
    const user = userEvent.setup();
    const { container } = open([textNode("t", "hello")]);
    act(() => screen.getByLabelText("Node Options").focus());
    await user.keyboard(keys);
    const menu = await screen.findByRole("menu");
    await waitFor(() => expect(document.activeElement?.getAttribute("role")).toBe("menuitem"));
    expect(menu.contains(document.activeElement)).toBe(true);
    await user.keyboard("{Escape}");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Node Options")));
    // Focus still on the trigger: the root stays, so the next key opens it again at once.
    expect(mountedRoots(container)).toEqual(["menu"]);
    await user.keyboard("{Enter}");
    expect(await screen.findByRole("menu")).toBeInTheDocument();
  });

  it("opens the delete dialog from the menu; Cancel closes it and it unmounts", async () => {
    const user = userEvent.setup();
    const { container } = open([textNode("t", "hello")]);
    await user.click(screen.getByLabelText("Node Options"));
    await user.click(await screen.findByRole("menuitem", { name: /Delete/ }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("Cancel");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await moveFocusAway();
    await waitFor(() => expect(mountedRoots(container)).toEqual([]));
  });

  it("opens the token popover by pointer and closes it by Escape", async () => {
    const user = userEvent.setup();
    const { container } = open([textNode("t", "hello")]);
    // A click alone: the node under the badge would take user-event's mouse press as a drag.
    fireEvent.click(await screen.findByText("5"));
    expect(await screen.findByRole("dialog")).toHaveTextContent("Input Tokens");
    expect(mountedRoots(container)).toEqual(["popover"]);
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await moveFocusAway();
    await waitFor(() => expect(mountedRoots(container)).toEqual([]));
  });

  it("chooses a model by pointer, and the closed select shows the choice", async () => {
    const user = userEvent.setup();
    const { container } = open([chatNode]);
    await user.click(screen.getByLabelText("Model"));
    await user.click(await screen.findByRole("option", { name: "GPT Y" }));
    await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    await moveFocusAway();
    await waitFor(() => expect(mountedRoots(container)).toEqual([]));
    expect(screen.getByLabelText("Model")).toHaveTextContent("GPT Y");
  });

  it("opens a select from the keyboard and chooses with the arrows and Enter", async () => {
    const user = userEvent.setup();
    open([chatNode]);
    act(() => screen.getByLabelText("Model").focus());
    await user.keyboard("{Enter}");
    await screen.findByRole("listbox");
    await waitFor(() => expect(document.activeElement).toHaveTextContent("GPT X"));
    await user.keyboard("{ArrowDown}{Enter}");
    await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    expect(screen.getByLabelText("Model")).toHaveTextContent("GPT Y");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Model")));
  });
});
