import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { toast } from "sonner";
import { describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { Root, TOAST_STYLE } from "./main";
import "@/test/registrations";

// The routes are what is tested here, not the pages behind them.
vi.mock("@/workspace/WorkspacePage", () => ({ WorkspacePage: () => <main data-page="home" /> }));
vi.mock("@/workspace/CanvasRoute", () => ({ CanvasRoute: () => <main data-page="canvas" /> }));
vi.mock("@/workspace/SettingsPage", () => ({ SettingsPage: () => <main data-page="settings" /> }));
vi.mock("@/workspace/UpdateNotifier", () => ({ UpdateNotifier: () => <aside data-testid="update-notifier" /> }));
vi.mock("@/providers/localModelAutoSync", () => ({ localModelAutoSync: () => {} }));
vi.mock("@/workspace/canvasMetadataSync", () => ({ canvasMetadataSync: () => {} }));

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <App />
    </MemoryRouter>,
  );
}

describe("App routes", () => {
  it.each([
    ["/", "home"],
    ["/canvas", "canvas"],
    ["/settings", "settings"],
  ])("%s shows the %s page inside the font-sans frame, beside the update prompt", (path, page) => {
    const { container } = renderAt(path);
    const frame = container.firstElementChild as HTMLElement;
    expect(frame).toHaveClass("font-sans");
    expect(frame.querySelector(`[data-page="${page}"]`)).not.toBeNull();
    expect(screen.getByTestId("update-notifier")).toBeInTheDocument();
  });

  it("renders an empty frame for a path that is no route", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { container } = renderAt("/nowhere");
    const frame = container.firstElementChild as HTMLElement;
    expect(frame.querySelector("[data-page]")).toBeNull();
    expect(screen.getByTestId("update-notifier")).toBeInTheDocument();
  });
});

describe("the toaster", () => {
  it("shows toasts at the bottom right with the app's colours", async () => {
    render(<Root />);
    act(() => {
      toast("Saved");
    });
    const item = await screen.findByText("Saved");
    const toaster = document.querySelector("[data-sonner-toaster]") as HTMLElement;
    expect(toaster.dataset.yPosition).toBe("bottom");
    expect(toaster.dataset.xPosition).toBe("right");
    const toastElement = item.closest("[data-sonner-toast]") as HTMLElement;
    expect(toastElement.style.background).toBe(TOAST_STYLE.background);
    expect(toastElement.style.color).toBe(TOAST_STYLE.color);
    expect(toastElement.style.border).toBe(TOAST_STYLE.border);
  });
});
