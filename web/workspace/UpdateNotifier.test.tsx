import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

const toast = vi.hoisted(() =>
  Object.assign(vi.fn(), { info: vi.fn(), loading: vi.fn(), success: vi.fn(), error: vi.fn() }),
);
vi.mock("sonner", () => ({ toast }));

import { UPDATE_CHECK_DELAY_MS, UpdateNotifier, installUpdate } from "./UpdateNotifier";

const invoke = vi.fn();
beforeEach(() => {
  vi.useFakeTimers();
  (window as unknown as { __ZIRVANTA__: unknown }).__ZIRVANTA__ = {
    invoke,
    transformCallback: () => 9,
    unregisterCallback: () => {},
  };
  invoke.mockReset();
  Object.values(toast).forEach((fn) => typeof fn === "function" && "mockReset" in fn && fn.mockReset());
  toast.info.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("UpdateNotifier", () => {
  test("one check 3 s after mount; a refusal is only logged", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    invoke.mockRejectedValue("Command plugin:updater|check not allowed by ACL");
    render(<UpdateNotifier />);
    await act(async () => vi.advanceTimersByTime(UPDATE_CHECK_DELAY_MS - 1));
    expect(invoke).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(invoke).toHaveBeenCalledWith("plugin:updater|check", {}, undefined);
    expect(error).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith("Failed to check for updates:", "Command plugin:updater|check not allowed by ACL");
    expect(toast.info).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  test("an unmount within the first 3 seconds means no check", async () => {
    const { unmount } = render(<UpdateNotifier />);
    unmount();
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(invoke).not.toHaveBeenCalled();
  });

  test("null: nothing shown or logged", async () => {
    const info = vi.spyOn(console, "info");
    invoke.mockResolvedValue(null);
    render(<UpdateNotifier />);
    await act(async () => vi.advanceTimersByTime(UPDATE_CHECK_DELAY_MS));
    expect(toast.info).not.toHaveBeenCalled();
    expect(info).not.toHaveBeenCalled();
  });

  test("an update is offered; empty notes get the default description; Later logs", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    invoke.mockResolvedValue({ rid: 4, version: "0.2.0", currentVersion: "0.1.1", body: "" });
    render(<UpdateNotifier />);
    await act(async () => vi.advanceTimersByTime(UPDATE_CHECK_DELAY_MS));
    expect(info).toHaveBeenCalledWith("Found update 0.2.0 with notes ");
    const [title, options] = toast.info.mock.calls[0];
    expect(title).toBe("Update available: 0.2.0");
    expect(options).toMatchObject({
      description: "A new version of Zirvant AI is available.",
      duration: Infinity,
      action: { label: "Install Now" },
      cancel: { label: "Later" },
    });
    options.cancel.onClick();
    expect(info).toHaveBeenLastCalledWith("Update postponed");
  });

  test("installUpdate: loading, then success or error under one id", async () => {
    const update = { version: "0.2.0", currentVersion: "0.1.1", rid: 4, downloadAndInstall: vi.fn(async () => {}) };
    await installUpdate(update);
    expect(toast.loading).toHaveBeenCalledWith(expect.stringMatching(/^Downloading and installing update\.\.\./), {
      id: "update-toast",
    });
    expect(toast.success).toHaveBeenCalledWith(
      "Update installed! Please completely close and restart the app to apply.",
      { id: "update-toast", duration: Infinity },
    );
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    update.downloadAndInstall.mockRejectedValueOnce("bad signature");
    await installUpdate(update);
    expect(error).toHaveBeenCalledWith("Failed to install update:", "bad signature");
    expect(toast.error).toHaveBeenCalledWith("Failed to install update. Please try again later.", {
      id: "update-toast",
      duration: 4000,
    });
  });

  test("download_and_install passes a progress channel and the rid", async () => {
    invoke.mockResolvedValueOnce({ rid: 4, version: "0.2.0", currentVersion: "0.1.1" }).mockResolvedValueOnce(null);
    const { check } = await import("@/bridge/updater");
    const update = await check();
    await update!.downloadAndInstall();
    expect(invoke).toHaveBeenLastCalledWith(
      "plugin:updater|download_and_install",
      { onEvent: "__CHANNEL__:9", rid: 4 },
      undefined,
    );
  });
});
