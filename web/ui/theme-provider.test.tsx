import { act, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeMatchMedia } from "@/test/matchMedia";
import { THEME_STORAGE_KEY, ThemeProvider, useTheme, type Theme } from "./theme-provider";

function setSystemDark(dark: boolean) {
  window.matchMedia = vi.fn(fakeMatchMedia(dark ? ["(prefers-color-scheme: dark)"] : []));
}

function ThemeProbe() {
  const { theme, setTheme } = useTheme();
  return (
    <div>
      <span data-testid="theme">{theme}</span>
      {(["system", "light", "dark"] as Theme[]).map((next) => (
        <button key={next} onClick={() => setTheme(next)}>
          {next}
        </button>
      ))}
    </div>
  );
}

const htmlClass = () => document.documentElement.className;

beforeEach(() => {
  document.documentElement.className = "";
  setSystemDark(true);
});
afterEach(() => {
  document.documentElement.className = "";
});

describe("ThemeProvider", () => {
  test.each([
    // [stored value (null: nothing), system dark?, theme, html class]
    [null, true, "system", "dark"],
    [null, false, "system", "light"],
    ["", true, "system", "dark"],
    ["system", false, "system", "light"],
    ["light", true, "light", "light"],
    ["dark", false, "dark", "dark"],
    ["blue", true, "blue", "blue"],
    ["dark mode", true, "system", "dark"],
    [" ", false, "system", "light"],
    ["light\n", true, "system", "dark"],
  ])("stored %j, system dark %j: theme %j, html class %j", (stored, systemDark, theme, cls) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    setSystemDark(systemDark);
    const errors = vi.spyOn(console, "error");
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("theme").textContent).toBe(theme);
    expect(htmlClass()).toBe(cls);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  test("switching writes the key before the class changes, and survives a reload", () => {
    const seen: Array<[string | null, string]> = [];
    const setItem = Storage.prototype.setItem;
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key, value) {
      seen.push([value, htmlClass()]);
      setItem.call(this, key, value);
    });
    const { unmount } = render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(htmlClass()).toBe("dark");
    act(() => screen.getByRole("button", { name: "light" }).click());
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("light");
    expect(htmlClass()).toBe("light");
    act(() => screen.getByRole("button", { name: "dark" }).click());
    expect(seen).toEqual([
      ["light", "dark"],
      ["dark", "light"],
    ]);
    spy.mockRestore();
    unmount();
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("theme").textContent).toBe("dark");
    expect(htmlClass()).toBe("dark");
  });

  test("an unknown class stays on the element when the theme changes; only light and dark are removed", () => {
    localStorage.setItem(THEME_STORAGE_KEY, "blue");
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(htmlClass()).toBe("blue");
    act(() => screen.getByRole("button", { name: "light" }).click());
    expect(htmlClass()).toBe("blue light");
  });

  test("under system, a later change of the preference is not followed; choosing System again re-reads nothing", () => {
    setSystemDark(false);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(htmlClass()).toBe("light");
    setSystemDark(true);
    act(() => screen.getByRole("button", { name: "system" }).click());
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("system");
    expect(htmlClass()).toBe("light");
  });

  test("defaultTheme and storageKey", () => {
    render(
      <ThemeProvider defaultTheme="light" storageKey="other-key">
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(htmlClass()).toBe("light");
    act(() => screen.getByRole("button", { name: "dark" }).click());
    expect(localStorage.getItem("other-key")).toBe("dark");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBeNull();
  });

  test("useTheme outside a provider throws its error text", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useTheme())).toThrow("useTheme must be used within a ThemeProvider");
    errors.mockRestore();
  });
});
