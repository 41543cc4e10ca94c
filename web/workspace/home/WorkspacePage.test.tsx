import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasMeta } from "@/workspace/stores/types";
import { Toaster } from "sonner";
import { CANVAS_NOT_STORED, useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { WorkspacePage } from "../WorkspacePage";

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function renderHome() {
  return render(
    <MemoryRouter initialEntries={["/"]}>
      <Routes>
        <Route path="/" element={<WorkspacePage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const meta = (id: string, title: string, createdAt: string, updatedAt = createdAt, nodesCount = 0): CanvasMeta => ({
  id,
  title,
  createdAt,
  updatedAt,
  nodesCount,
});

beforeEach(() => {
  useWorkspaceStore.setState({ canvases: [], activeCanvasId: null });
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
  resetStorageForTests();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("WorkspacePage", () => {
  test.each([
    [0, "0 Canvases"],
    [1, "1 Canvas"],
    [2, "2 Canvases"],
  ])("%d canvases: the count line reads %s", (count, line) => {
    useWorkspaceStore.setState({
      canvases: Array.from({ length: count }, (_, index) => meta(`c${index}`, `C${index}`, new Date().toISOString())),
    });
    renderHome();
    expect(screen.getByTestId("count-line").textContent).toBe(line);
    expect(screen.queryAllByTestId("canvas-card")).toHaveLength(count);
    expect(screen.queryByText("No canvases found in this date range.")).toBeNull();
  });

  test("a card shows its title, times and node count, in store order", () => {
    const now = Date.now();
    useWorkspaceStore.setState({
      canvases: [
        meta("b", "Second added", new Date(2026, 11, 14, 9).toISOString(), new Date(now - 5 * 60_000).toISOString(), 3),
        meta("a", "First added", new Date(2026, 0, 2).toISOString(), new Date(now).toISOString(), 1),
      ],
    });
    renderHome();
    const cards = screen.getAllByTestId("canvas-card");
    expect(cards.map((card) => card.querySelector("h3")!.textContent)).toEqual(["Second added", "First added"]);
    expect(within(cards[0]).getByText("updated 5 minutes ago")).toBeInTheDocument();
    expect(within(cards[0]).getByText("3 Nodes")).toBeInTheDocument();
    expect(within(cards[0]).getByText("created Dec 14, 2026")).toBeInTheDocument();
    expect(within(cards[1]).getByText("1 Nodes")).toBeInTheDocument();
    expect(within(cards[1]).getByText("updated less than a minute ago")).toBeInTheDocument();
  });

  test("an unreadable date shows a placeholder instead of blanking the page", () => {
    useWorkspaceStore.setState({ canvases: [meta("x", "Broken", "garbage", "also garbage")] });
    renderHome();
    expect(screen.getByText("updated —")).toBeInTheDocument();
    expect(screen.getByText("created —")).toBeInTheDocument();
  });

  test("a click on a card opens its canvas", () => {
    useWorkspaceStore.setState({ canvases: [meta("a", "Plan", new Date().toISOString())] });
    renderHome();
    fireEvent.click(screen.getByText("Plan"));
    expect(screen.getByTestId("where").textContent).toBe("/canvas");
    expect(useWorkspaceStore.getState().activeCanvasId).toBe("a");
    expect(useCanvasFlowStore.getState().currentCanvasId).toBe("a");
  });

  test("New Canvas adds one and opens it", () => {
    renderHome();
    fireEvent.click(screen.getByText("New Canvas"));
    const [entry] = useWorkspaceStore.getState().canvases;
    expect(entry.title).toBe("Untitled Canvas");
    expect(useWorkspaceStore.getState().activeCanvasId).toBe(entry.id);
    expect(screen.getByTestId("where").textContent).toBe("/canvas");
  });

  test("Duplicate and Delete from the card menu leave the home page in place", async () => {
    const user = userEvent.setup();
    useWorkspaceStore.setState({ canvases: [meta("a", "Plan", new Date().toISOString())] });
    renderHome();
    await user.click(screen.getByRole("button", { name: "Canvas menu" }));
    await user.click(await screen.findByText("Duplicate"));
    expect(screen.queryByTestId("where")).toBeNull();
    expect(useWorkspaceStore.getState().canvases.map((entry) => entry.title)).toEqual(["Plan (Copy)", "Plan"]);
    expect(useWorkspaceStore.getState().activeCanvasId).toBeNull();

    await user.click(screen.getAllByRole("button", { name: "Canvas menu" })[0]);
    await user.click(await screen.findByText("Delete"));
    expect(screen.queryByTestId("where")).toBeNull();
    expect(useWorkspaceStore.getState().canvases.map((entry) => entry.title)).toEqual(["Plan"]);
    expect(screen.getAllByTestId("canvas-card")).toHaveLength(1);
  });

  test("a Duplicate that local storage has no room for says so and lists no copy", async () => {
    const user = userEvent.setup();
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("flow-data-a", '{"nodes":[],"edges":[]}');
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith("flow-data-") && key !== "flow-data-a") throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    useWorkspaceStore.setState({ canvases: [meta("a", "Plan", new Date().toISOString())] });
    render(<Toaster />);
    renderHome();
    await user.click(screen.getByRole("button", { name: "Canvas menu" }));
    await user.click(await screen.findByText("Duplicate"));
    expect(await screen.findByText("Duplicate failed")).toBeInTheDocument();
    expect(screen.getByText(CANVAS_NOT_STORED)).toBeInTheDocument();
    expect(useWorkspaceStore.getState().canvases.map((entry) => entry.title)).toEqual(["Plan"]);
  });

  test("the settings button navigates to /settings", () => {
    renderHome();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(screen.getByTestId("where").textContent).toBe("/settings");
  });

  test("a filter with no canvas in range: marker, dot, message, and Clear Filters", async () => {
    const user = userEvent.setup();
    useWorkspaceStore.setState({ canvases: [meta("a", "Old", new Date(2020, 0, 1).toISOString())] });
    renderHome();
    await user.click(screen.getByRole("button", { name: "Filter by date" }));
    await user.click(await screen.findByText("Apply"));
    expect(screen.getByTestId("count-line").textContent).toBe("0 Canvases(Filtered)");
    expect(screen.getByTestId("filter-dot")).toBeInTheDocument();
    expect(screen.getByText("No canvases found in this date range.")).toBeInTheDocument();
    await user.click(screen.getByText("Clear Filters"));
    expect(screen.getByTestId("count-line").textContent).toBe("1 Canvas");
    expect(screen.queryByTestId("filter-dot")).toBeNull();
    expect(screen.getAllByTestId("canvas-card")).toHaveLength(1);
  });
});

describe("CanvasSearchPalette on the home page", () => {
  const now = Date.now();
  beforeEach(() => {
    useWorkspaceStore.setState({
      canvases: [
        meta("r1", "Recent one", new Date(now).toISOString()),
        meta("o1", "Old plan", new Date(now - 3 * 86_400_000).toISOString()),
        meta("r2", "Recent plan", new Date(now - 60_000).toISOString()),
      ],
    });
  });

  test("Ctrl+K toggles, Shift+Ctrl+K is ignored, groups and wrap-around, Enter opens", async () => {
    renderHome();
    fireEvent.keyDown(document, { key: "K", ctrlKey: true, shiftKey: true });
    expect(screen.queryByTestId("canvas-search-overlay")).toBeNull();
    fireEvent.keyDown(document, { key: "k", ctrlKey: true });
    const overlay = screen.getByTestId("canvas-search-overlay");
    expect(within(overlay).getByText("Recent Canvases")).toBeInTheDocument();
    expect(within(overlay).getByText("Older")).toBeInTheDocument();
    const titles = () => within(overlay).getAllByRole("option").map((row) => row.textContent!.split(/\d|less/)[0]);
    expect(titles()).toEqual(["Recent one", "Recent plan", "Old plan"]);
    const active = () => within(overlay).getAllByRole("option").findIndex((row) => row.getAttribute("aria-selected") === "true");
    expect(active()).toBe(0);
    fireEvent.keyDown(document, { key: "ArrowUp" });
    expect(active()).toBe(2);
    fireEvent.keyDown(document, { key: "ArrowDown" });
    expect(active()).toBe(0);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(document.activeElement).toBe(within(overlay).getByPlaceholderText("Search for canvas..."));
    fireEvent.change(within(overlay).getByPlaceholderText("Search for canvas..."), { target: { value: "PLAN" } });
    expect(titles()).toEqual(["Recent plan", "Old plan"]);
    fireEvent.keyDown(document, { key: "ArrowDown" });
    fireEvent.keyDown(document, { key: "Enter" });
    expect(screen.getByTestId("where").textContent).toBe("/canvas");
    expect(useWorkspaceStore.getState().activeCanvasId).toBe("o1");
  });

  test("Ctrl+K while open closes and keeps the search; Meta+K reopens; Escape and the overlay close", () => {
    renderHome();
    fireEvent.click(screen.getByText("Search for canvas..."));
    fireEvent.change(screen.getByPlaceholderText("Search for canvas..."), { target: { value: "zzz" } });
    expect(screen.getByText("No canvases found.")).toBeInTheDocument();
    fireEvent.keyDown(document, { key: "Enter" });
    expect(screen.queryByTestId("where")).toBeNull();
    fireEvent.keyDown(document, { key: "k", ctrlKey: true });
    expect(screen.queryByTestId("canvas-search-overlay")).toBeNull();
    fireEvent.keyDown(document, { key: "k", metaKey: true });
    expect((screen.getByPlaceholderText("Search for canvas...") as HTMLInputElement).value).toBe("zzz");
    fireEvent.click(screen.getByRole("dialog"));
    expect(screen.getByTestId("canvas-search-overlay")).toBeInTheDocument();
    fireEvent.click(screen.getByTestId("canvas-search-overlay"));
    expect(screen.queryByTestId("canvas-search-overlay")).toBeNull();
    fireEvent.keyDown(document, { key: "k", ctrlKey: true });
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("canvas-search-overlay")).toBeNull();
  });

  test("an unreadable updatedAt does not crash the palette", () => {
    useWorkspaceStore.setState({ canvases: [meta("x", "Broken", "garbage")] });
    renderHome();
    fireEvent.keyDown(document, { key: "k", ctrlKey: true });
    expect(screen.getByText("Older")).toBeInTheDocument();
    expect(screen.getByText("—")).toBeInTheDocument();
  });
});
