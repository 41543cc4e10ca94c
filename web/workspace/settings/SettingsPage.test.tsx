import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import "@/test/registrations";
import { afterEach, beforeEach, describe, expect, test, vi, type Mock } from "vitest";
import { THEME_STORAGE_KEY, ThemeProvider } from "@/ui/theme-provider";
import { resetStorageForTests } from "@/storage/storage";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import { SettingsPage } from "../SettingsPage";

const invoke = vi.fn();
beforeEach(() => {
  (window as unknown as { __ZIRVANTA__: unknown }).__ZIRVANTA__ = {
    invoke,
    transformCallback: () => 1,
    unregisterCallback: () => {},
  };
});

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function renderSettings() {
  return render(
    <MemoryRouter initialEntries={["/settings"]}>
      <ThemeProvider>
        <Routes>
          <Route path="/settings" element={<SettingsPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </ThemeProvider>
    </MemoryRouter>,
  );
}

type Device = { kind: string; deviceId: string; label: string };
let devices: Device[] = [];
let getUserMedia: Mock<(...args: unknown[]) => Promise<unknown>>;
let stop: Mock<() => void>;

beforeEach(() => {
  resetStorageForTests();
  useSettingsStore.setState({ exportPath: "" });
  document.documentElement.className = "";
  devices = [];
  stop = vi.fn();
  getUserMedia = vi.fn(async () => ({ getTracks: () => [{ stop }] }));
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { getUserMedia: (...args: unknown[]) => getUserMedia(...args), enumerateDevices: async () => devices },
  });
  invoke.mockReset();
});
afterEach(() => {
  vi.restoreAllMocks();
  document.documentElement.className = "";
});

describe("SettingsPage", () => {
  test("opens on General; only the active body is mounted; General mounts again after a switch", async () => {
    const user = userEvent.setup();
    renderSettings();
    expect(screen.getByText("Settings")).toBeInTheDocument();
    expect(screen.getByText("Default Export Path")).toBeInTheDocument();
    expect(screen.queryByTestId("providers-settings")).toBeNull();
    await waitFor(() => expect(getUserMedia).toHaveBeenCalledTimes(1));
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.textContent)).toEqual(["General", "Providers", "Prompts"]);
    expect(tabs.map((tab) => tab.querySelectorAll("img").length)).toEqual([1, 1, 1]);
    const active = tabs[0].querySelector("img")!.getAttribute("src");
    await user.click(tabs[1]);
    expect(await screen.findByTestId("providers-settings")).toBeInTheDocument();
    expect(screen.queryByText("Default Export Path")).toBeNull();
    expect(tabs[0].querySelector("img")!.getAttribute("src")).not.toBe(active);
    await user.click(tabs[0]);
    await waitFor(() => expect(getUserMedia).toHaveBeenCalledTimes(2));
  });

  test("the Home pill leads to /", async () => {
    renderSettings();
    fireEvent.click(screen.getByText("Home"));
    expect(screen.getByTestId("where").textContent).toBe("/");
  });

  test("theme menu: label, highlighted item, choosing stores the theme", async () => {
    const user = userEvent.setup();
    renderSettings();
    const trigger = screen.getByRole("button", { name: /System/ });
    await user.click(trigger);
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["System", "Light", "Dark"]);
    expect(items[0].className).toContain("bg-(--color-gray-btn-hover)");
    await user.click(items[1]);
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("light");
    expect(document.documentElement.className).toBe("light");
    expect(screen.getByRole("button", { name: /^light$/ }).querySelector(".capitalize")).not.toBeNull();
  });

  test("an unknown stored theme: no icon, the value capitalised, no item highlighted", async () => {
    localStorage.setItem(THEME_STORAGE_KEY, "blue");
    const user = userEvent.setup();
    renderSettings();
    const trigger = screen.getByRole("button", { name: /blue/ });
    expect(trigger.querySelector(".capitalize")!.textContent).toBe("blue");
    expect(trigger.querySelectorAll("svg")).toHaveLength(1);
    await user.click(trigger);
    const items = await screen.findAllByRole("menuitem");
    expect(items.filter((item) => item.className.includes("bg-(--color-gray-btn-hover)"))).toHaveLength(0);
  });
});

describe("GeneralSettings", () => {
  test("microphones with empty ids and labels get fallbacks; the first is chosen; tracks stopped", async () => {
    devices = [
      { kind: "audioinput", deviceId: "", label: "" },
      { kind: "videoinput", deviceId: "cam", label: "Camera" },
      { kind: "audioinput", deviceId: "", label: "" },
    ];
    renderSettings();
    await waitFor(() => expect(screen.getByText("Microphone 1")).toBeInTheDocument());
    expect(stop).toHaveBeenCalledTimes(1);
    expect(getUserMedia).toHaveBeenCalledWith({ audio: true });
  });

  test("refused access: the console line, an empty list and the placeholder", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    getUserMedia = vi.fn(async () => {
      throw new DOMException("Permission denied", "NotAllowedError");
    });
    renderSettings();
    await waitFor(() => expect(error).toHaveBeenCalledWith("Microphone access denied:", expect.any(DOMException)));
    expect(screen.getByText("Select a microphone")).toBeInTheDocument();
  });

  test("a capture that arrives after the tab was left is stopped at once", async () => {
    let resolveCapture!: (stream: unknown) => void;
    getUserMedia = vi.fn(() => new Promise((resolve) => (resolveCapture = resolve)));
    const enumerate = vi.fn(async () => devices);
    Object.defineProperty(navigator, "mediaDevices", {
      configurable: true,
      value: { getUserMedia: () => getUserMedia(), enumerateDevices: enumerate },
    });
    const { unmount } = renderSettings();
    await waitFor(() => expect(getUserMedia).toHaveBeenCalled());
    unmount();
    await act(async () => resolveCapture({ getTracks: () => [{ stop }] }));
    expect(stop).toHaveBeenCalledTimes(1);
    expect(enumerate).not.toHaveBeenCalled();
  });

  test("export folder: picker options, chosen folder, cancel, reset", async () => {
    const user = userEvent.setup();
    invoke.mockResolvedValueOnce("/home/me/Exports");
    renderSettings();
    expect(screen.getByTestId("export-path").textContent).toBe("System default (Downloads)");
    expect(screen.queryByTitle("Reset to system default")).toBeNull();
    await user.click(screen.getByText("Choose Folder"));
    expect(invoke).toHaveBeenLastCalledWith(
      "plugin:dialog|open",
      { options: { directory: true, multiple: false, title: "Choose default export folder" } },
      undefined,
    );
    await waitFor(() => expect(screen.getByTestId("export-path").textContent).toBe("/home/me/Exports"));
    expect(useSettingsStore.getState().exportPath).toBe("/home/me/Exports");

    invoke.mockResolvedValueOnce(null);
    await user.click(screen.getByText("Choose Folder"));
    expect(invoke).toHaveBeenLastCalledWith(
      "plugin:dialog|open",
      { options: { directory: true, multiple: false, title: "Choose default export folder", defaultPath: "/home/me/Exports" } },
      undefined,
    );
    expect(useSettingsStore.getState().exportPath).toBe("/home/me/Exports");

    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    invoke.mockRejectedValueOnce("Command plugin:dialog|open not allowed by ACL");
    await user.click(screen.getByText("Choose Folder"));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Failed to open folder picker:", "Command plugin:dialog|open not allowed by ACL"),
    );
    expect(useSettingsStore.getState().exportPath).toBe("/home/me/Exports");

    await user.click(screen.getByTitle("Reset to system default"));
    expect(useSettingsStore.getState().exportPath).toBe("");
    expect(screen.getByTestId("export-path").textContent).toBe("System default (Downloads)");
  });
});
