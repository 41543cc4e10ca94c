import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useInputIdle } from "./useInputIdle";

let renders = 0;
function Probe() {
  renders++;
  const idle = useInputIdle(1000);
  return <div data-testid="probe">{idle ? "idle" : "active"}</div>;
}

beforeEach(() => {
  vi.useFakeTimers();
  renders = 0;
});
afterEach(() => vi.useRealTimers());

describe("useInputIdle", () => {
  test("idle once the time passes without input; any pointer, wheel or key input wakes it and starts the count again", () => {
    const view = render(<Probe />);
    const state = () => view.getByTestId("probe").textContent;
    act(() => vi.advanceTimersByTime(999));
    expect(state()).toBe("active");
    act(() => vi.advanceTimersByTime(1));
    expect(state()).toBe("idle");

    for (const input of [
      () => window.dispatchEvent(new Event("pointermove")),
      () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })),
      () => window.dispatchEvent(new Event("wheel")),
      () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true })),
    ]) {
      act(input);
      expect(state()).toBe("active");
      act(() => vi.advanceTimersByTime(600));
      act(input); // input within the time starts the count again
      act(() => vi.advanceTimersByTime(600));
      expect(state()).toBe("active");
      act(() => vi.advanceTimersByTime(400));
      expect(state()).toBe("idle");
    }
  });

  test("input while active does not render the view again", () => {
    render(<Probe />);
    const before = renders;
    act(() => {
      for (let i = 0; i < 50; i++) window.dispatchEvent(new Event("pointermove"));
    });
    expect(renders).toBe(before);
  });

  test("input stopped from spreading inside the page still counts", () => {
    const view = render(<Probe />);
    const inner = view.getByTestId("probe");
    inner.addEventListener("keydown", (event) => event.stopPropagation());
    act(() => vi.advanceTimersByTime(1000));
    act(() => inner.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true })));
    expect(view.getByTestId("probe").textContent).toBe("active");
  });

  test("unmounting removes the listeners and the timer", () => {
    const view = render(<Probe />);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
