import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { AddModelDialog } from "./AddModelDialog";
import { providerCatalog, providerList, type ProviderCatalogEntry } from "./catalog";
import { useModelStore, type ModelEntry } from "./modelStore";

// jsdom has neither ResizeObserver nor scrollIntoView; the model picker's list uses both.
Element.prototype.scrollIntoView ??= () => {};
globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;

let invoke: Mock<(command: string, args: Record<string, unknown>) => Promise<unknown>>;
let fetchMock: Mock<(url: string, init?: RequestInit) => Promise<Response>>;
let onOpenChange: Mock<(open: boolean) => void>;

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

beforeEach(() => {
  resetStorageForTests();
  useModelStore.setState({ models: [] });
  invoke = vi.fn(async () => []);
  (window as unknown as { __ZIRVANTA__: unknown }).__ZIRVANTA__ = {
    invoke: (command: string, args: Record<string, unknown>) => invoke(command, args),
    transformCallback: () => 1,
    unregisterCallback: () => {},
  };
  fetchMock = vi.fn(async () => json({ data: [] }));
  vi.stubGlobal("fetch", fetchMock);
  onOpenChange = vi.fn();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function builtIn(id: string): ProviderCatalogEntry {
  return providerCatalog().find((entry) => entry.id === id)!;
}

async function openDialog(entry: ProviderCatalogEntry, key: string | undefined = "key-12345") {
  const user = userEvent.setup();
  render(<AddModelDialog entry={entry} savedKey={key} open onOpenChange={onOpenChange} />);
  const dialog = within(await screen.findByRole("dialog"));
  expect(dialog.getByText(`Add a model to ${entry.name}.`)).toBeInTheDocument();
  return { user, dialog };
}

async function pickListed(user: ReturnType<typeof userEvent.setup>, dialog: ReturnType<typeof within>, label: string) {
  await user.click(dialog.getByRole("combobox"));
  await user.click(await screen.findByRole("option", { name: label }));
}

describe("the add-model dialog", () => {
  it("Claude: nothing to list, a typed id is added without any request", async () => {
    const { user, dialog } = await openDialog(builtIn("claude"));
    await user.click(dialog.getByRole("combobox"));
    expect(await screen.findByText("No models found. Enter an ID manually below.")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await user.type(dialog.getByLabelText("Model ID"), " claude-3-opus ");
    await user.click(dialog.getByRole("button", { name: "Add model" }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(useModelStore.getState().models).toEqual([
      { id: "claude-3-opus", name: "claude-3-opus", modelId: "claude-3-opus", provider: "claude", enabled: true },
    ]);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
  });

  it("Gemini: lists with the key in the query, ids without models/, names with it", async () => {
    fetchMock.mockImplementation(async (url) =>
      url.includes("/v1beta/models?") ? json({ models: [{ name: "models/gemini-pro", displayName: "Gemini Pro" }] }) : json({}),
    );
    const { user, dialog } = await openDialog(builtIn("gemini"));
    await pickListed(user, dialog, "models/gemini-pro");
    expect(dialog.getByLabelText("Model ID")).toHaveValue("gemini-pro");
    expect(dialog.getByLabelText("Display name")).toHaveValue("models/gemini-pro");
    await user.click(dialog.getByRole("button", { name: "Add model" }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(fetchMock.mock.calls.map(([url, init]) => [url, init?.headers])).toEqual([
      ["https://generativelanguage.googleapis.com/v1beta/models?key=key-12345", undefined],
      ["https://generativelanguage.googleapis.com/v1beta/models/gemini-pro?key=key-12345", undefined],
    ]);
    expect(useModelStore.getState().models).toEqual([
      { id: "gemini-pro", name: "models/gemini-pro", modelId: "gemini-pro", provider: "gemini", enabled: true },
    ]);
  });

  it("OpenRouter: listed by the native command, a composite id, chat capability and the context length", async () => {
    invoke.mockResolvedValue([{ id: "meta/llama-3", name: "Llama 3", contextLength: 8192 }]);
    const { user, dialog } = await openDialog(builtIn("openrouter"));
    await pickListed(user, dialog, "Llama 3");
    await user.click(dialog.getByRole("button", { name: "Add model" }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(invoke.mock.calls).toEqual([["list_openai_compatible_models", { providerId: "openrouter", baseUrl: "https://openrouter.ai/api/v1" }]]);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(useModelStore.getState().models).toEqual([
      { id: "openrouter::meta/llama-3", name: "Llama 3", modelId: "meta/llama-3", provider: "openrouter", enabled: true, contextLength: 8192, capabilities: ["chat"] },
    ]);
  });

  it("OpenAI: lists with a bearer header and checks the typed id the same way", async () => {
    fetchMock.mockImplementation(async (url) => (url.endsWith("/v1/models") ? json({ data: [{ id: "gpt-4o" }, { name: "" }] }) : json({ id: "gpt-4o-mini" })));
    const { user, dialog } = await openDialog(builtIn("openai"));
    await user.type(dialog.getByLabelText("Model ID"), "gpt-4o-mini");
    await user.type(dialog.getByLabelText("Display name"), " Mini ");
    await user.click(dialog.getByRole("button", { name: "Add model" }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(fetchMock.mock.calls.map(([url, init]) => [url, init?.headers])).toEqual([
      ["https://api.openai.com/v1/models", { Authorization: "Bearer key-12345" }],
      ["https://api.openai.com/v1/models/gpt-4o-mini", { Authorization: "Bearer key-12345" }],
    ]);
    expect(useModelStore.getState().models[0]).toEqual({ id: "gpt-4o-mini", name: "Mini", modelId: "gpt-4o-mini", provider: "openai", enabled: true });
  });

  const groqEntry: ModelEntry = { id: "llama3", name: "Llama", provider: "groq", modelId: "llama3", enabled: true };

  it.each<[string, string, string, () => void, string, number]>([
    ["an id another provider already uses, before any check", "openai", "llama3", () => useModelStore.setState({ models: [groqEntry] }), "This model is already added for this provider.", 1],
    ["a model the provider does not offer", "deepseek", "deepseek-x", () => fetchMock.mockImplementation(async (url) => (url.endsWith("/models") ? json([]) : json({}, 404))), 'Model "deepseek-x" was not found or is not available to this key.', 2],
    ["Perplexity's list without the id", "perplexity", "sonar-x", () => fetchMock.mockImplementation(async () => json({ data: [{ id: "sonar" }] })), 'Model "sonar-x" was not found or is not available to this key.', 2],
    ["a network failure of the check", "groq", "llama3", () => fetchMock.mockImplementation(async (url) => (url.endsWith("/models") ? json({ data: [] }) : Promise.reject(new TypeError("Load failed")))), "Load failed", 2],
  ])("%s", async (_case, providerId, modelId, arrange, text, requests) => {
    arrange();
    const before = useModelStore.getState().models;
    const { user, dialog } = await openDialog(builtIn(providerId));
    await user.type(dialog.getByLabelText("Model ID"), modelId);
    await user.click(dialog.getByRole("button", { name: "Add model" }));
    expect(await dialog.findByText(text)).toBeInTheDocument();
    expect(useModelStore.getState().models).toEqual(before);
    expect(fetchMock).toHaveBeenCalledTimes(requests);
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it("a custom provider's listing failure shows the native text, and a typed id is still added", async () => {
    const [gate] = providerList([{ id: "custom:g", name: "Gate", baseUrl: "http://127.0.0.1:9/v1" }]).slice(-1);
    invoke.mockRejectedValue("HTTP 500 Internal Server Error");
    const { user, dialog } = await openDialog(gate);
    expect(await dialog.findByText("HTTP 500 Internal Server Error")).toBeInTheDocument();
    await user.type(dialog.getByLabelText("Model ID"), "my-model");
    expect(dialog.queryByText("HTTP 500 Internal Server Error")).toBeNull();
    await user.click(dialog.getByRole("button", { name: "Add model" }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(useModelStore.getState().models).toEqual([
      { id: "custom:g::my-model", name: "my-model", modelId: "my-model", provider: "custom:g", enabled: true, capabilities: ["chat"] },
    ]);
  });

  it.each<[string, () => ProviderCatalogEntry, () => void, string, boolean]>([
    [
      "a built-in listing whose failure names the address",
      () => builtIn("gemini"),
      () => fetchMock.mockRejectedValue(new TypeError("Failed to fetch https://generativelanguage.googleapis.com/v1beta/models?key=key-12345")),
      "Failed to fetch https://generativelanguage.googleapis.com/v1beta/models?key=(hidden)",
      false,
    ],
    [
      "a custom provider's listing whose error body echoes the key",
      () => providerList([{ id: "custom:g", name: "Gate", baseUrl: "http://127.0.0.1:9/v1" }]).slice(-1)[0],
      () => invoke.mockRejectedValue("HTTP 401 Unauthorized: key-12345 is no key here (key-12345)"),
      "HTTP 401 Unauthorized: (hidden) is no key here ((hidden))",
      false,
    ],
    [
      "a built-in model check whose failure echoes the key",
      () => builtIn("openai"),
      () => fetchMock.mockImplementation(async (url) => (url.endsWith("/v1/models") ? json({ data: [] }) : Promise.reject(new TypeError("Bearer key-12345 refused")))),
      "Bearer (hidden) refused",
      true,
    ],
  ])("%s shows (hidden) in place of the key", async (_case, entry, arrange, text, adds) => {
    arrange();
    const { user, dialog } = await openDialog(entry());
    if (adds) {
      await user.type(dialog.getByLabelText("Model ID"), "gpt-x");
      await user.click(dialog.getByRole("button", { name: "Add model" }));
    }
    expect(await dialog.findByText(text)).toBeInTheDocument();
    expect(document.body.textContent).not.toContain("key-12345");
  });

  it("a Model ID of blanks keeps the button enabled but adds nothing", async () => {
    const { user, dialog } = await openDialog(builtIn("claude"));
    await user.type(dialog.getByLabelText("Model ID"), "   ");
    const add = dialog.getByRole("button", { name: "Add model" });
    expect(add).toBeEnabled();
    await user.click(add);
    expect(useModelStore.getState().models).toEqual([]);
    expect(dialog.queryByRole("alert")).toBeNull();
  });
});
