import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DateRangeFilterDialog } from "./DateRangeFilterDialog";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 11, 14, 10, 30));
});
afterEach(() => vi.useRealTimers());

describe("DateRangeFilterDialog", () => {
  test("first opening, Custom Range, the click rule and Apply", () => {
    const onApply = vi.fn();
    const setOpen = vi.fn();
    render(<DateRangeFilterDialog open setOpen={setOpen} onApply={onApply} />);
    const footer = () => screen.getByTestId("date-range-footer").textContent;
    const apply = () => screen.getByRole("button", { name: "Apply" }) as HTMLButtonElement;
    expect(footer()).toBe("14/12/2026 - 21/12/2026");
    expect(screen.getByText("December 2026")).toBeInTheDocument();
    expect(screen.getByText("January 2027")).toBeInTheDocument();
    expect(apply().disabled).toBe(false);

    fireEvent.click(screen.getByText("Custom Range"));
    expect(footer()).toBe("Select a range");
    expect(apply().disabled).toBe(true);

    const [decemberTen] = screen.getAllByRole("button", { name: "10" });
    fireEvent.click(decemberTen);
    expect(footer()).toBe("10/12/2026 - ...");
    expect(apply().disabled).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: "3" })[0]);
    expect(footer()).toBe("03/12/2026 - 10/12/2026");

    fireEvent.click(apply());
    expect(onApply).toHaveBeenCalledWith({ start: new Date(2026, 11, 3), end: new Date(2026, 11, 10) });
    expect(setOpen).toHaveBeenCalledWith(false);
  });

  test("a preset does not move the calendars; Cancel applies nothing", () => {
    const onApply = vi.fn();
    const setOpen = vi.fn();
    render(<DateRangeFilterDialog open setOpen={setOpen} onApply={onApply} />);
    fireEvent.click(screen.getByText("Last Month"));
    expect(screen.getByTestId("date-range-footer").textContent).toBe("01/11/2026 - 30/11/2026");
    expect(screen.getByText("December 2026")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(setOpen).toHaveBeenCalledWith(false);
    expect(onApply).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    expect(screen.getByText("February 2027")).toBeInTheDocument();
  });
});
