import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { useCustomProviderStore, useModelStore, type ModelEntry } from "./modelStore";
import { ProvidersSettings } from "./ProvidersSettings";

type Handler = (args: Record<string, unknown>) => unknown;

let handlers: Record<string, Handler>;
const calls: [string, Record<string, unknown>][] = [];

beforeEach(() => {
  resetStorageForTests();
  calls.length = 0;
  handlers = { get_api_key: () => "" };
  (window as unknown as { __ZIRVANTA__: unknown }).__ZIRVANTA__ = {
    invoke: async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      const handler = handlers[command];
      if (!handler) throw `no fake for ${command}`;
      return handler(args);
    },
    transformCallback: () => 1,
    unregisterCallback: () => {},
  };
  // The local model server is not running.
  vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Load failed"))));
  useModelStore.setState({ models: [] });
  useCustomProviderStore.setState({ providers: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function commands(): string[] {
  return calls.filter(([command]) => command !== "get_api_key").map(([command]) => command);
}

async function showTab() {
  const user = userEvent.setup();
  render(<ProvidersSettings />);
  await screen.findByText("Cloud Providers");
  return user;
}

function panel(providerId: string): HTMLElement {
  return document.querySelector(`[data-provider="${providerId}"]`) as HTMLElement;
}

async function openPanel(user: ReturnType<typeof userEvent.setup>, providerId: string) {
  await user.click(within(panel(providerId)).getAllByRole("button")[0]);
  return within(panel(providerId));
}

describe("keys", () => {
  it("shows only a spinner until the stored keys are read, then a stored key configures its provider", async () => {
    let answer: (key: string) => void = () => {};
    handlers.get_api_key = ({ provider }) => (provider === "groq" ? new Promise((resolve) => (answer = resolve)) : "");
    useModelStore.setState({
      models: [
        { id: "a", name: "A", provider: "groq", modelId: "a", enabled: true },
        { id: "b", name: "B", provider: "groq", modelId: "b", enabled: true },
        { id: "c", name: "C", provider: "groq", modelId: "c", enabled: true },
        { id: "d", name: "D", provider: "groq", modelId: "d", enabled: false },
      ],
    });
    render(<ProvidersSettings />);
    expect(screen.getByTestId("providers-loading")).toBeInTheDocument();
    expect(screen.queryByText("Local Providers")).toBeNull();
    act(() => answer("gsk_stored"));
    await screen.findByText("Cloud Providers");
    expect(within(panel("groq")).getByText("3 models active")).toBeInTheDocument();
    expect(within(panel("groq")).getByAltText("Verified")).toBeInTheDocument();
    expect(within(panel("openai")).getByText("Setup required")).toBeInTheDocument();
    expect(calls.filter(([command]) => command === "get_api_key").map(([, args]) => args.provider)).toEqual([
      "openai", "claude", "gemini", "perplexity", "deepseek", "groq", "openrouter",
    ]);
  });

  it("verifies the trimmed key, then stores it, and the provider is configured at once", async () => {
    handlers.verify_provider_key = () => true;
    handlers.save_api_key = () => null;
    const user = await showTab();
    const openai = await openPanel(user, "openai");
    await user.type(openai.getByPlaceholderText("sk-..."), "  sk-abcdef  ");
    await user.click(openai.getByRole("button", { name: "Verify & Save" }));
    await waitFor(() => expect(within(panel("openai")).getByText("0 models active")).toBeInTheDocument());
    expect(calls.filter(([command]) => command !== "get_api_key")).toEqual([
      ["verify_provider_key", { provider: "openai", key: "sk-abcdef" }],
      ["save_api_key", { provider: "openai", key: "sk-abcdef" }],
    ]);
    expect(openai.getByPlaceholderText("sk-...")).toHaveValue("sk-abcdef");
    // An edit unconfigures it; typing the stored key back configures it again, without a call.
    await user.type(openai.getByPlaceholderText("sk-..."), "x");
    expect(openai.getByRole("button", { name: "Verify & Save" })).toBeInTheDocument();
    expect(openai.queryByAltText("Verified")).toBeNull();
    await user.type(openai.getByPlaceholderText("sk-..."), "{Backspace}");
    expect(openai.getByText("Add model")).toBeInTheDocument();
    expect(commands()).toHaveLength(2);
  });

  it("refuses a built-in key of four characters without any call", async () => {
    const user = await showTab();
    const groq = await openPanel(user, "groq");
    await user.type(groq.getByPlaceholderText("gsk_..."), " abcd ");
    await user.click(groq.getByRole("button", { name: "Verify & Save" }));
    expect(await groq.findByText("Invalid key or endpoint")).toBeInTheDocument();
    expect(commands()).toEqual([]);
  });

  it.each<[string, string, Record<string, Handler>, string]>([
    ["the check answers false", "openai", { verify_provider_key: () => false }, "Invalid key or endpoint"],
    ["the check rejects", "openai", { verify_provider_key: () => Promise.reject("network down") }, "Invalid key or endpoint"],
    ["OpenRouter's listing rejects", "openrouter", { verify_openai_compatible_provider: () => Promise.reject("HTTP 401 Unauthorized") }, "Invalid key or endpoint"],
    [
      "the keyring refuses the key",
      "openai",
      { verify_provider_key: () => true, save_api_key: () => Promise.reject("The keyring is locked.") },
      "The keyring is locked.",
    ],
  ])("%s: its text, nothing configured, the draft kept", async (_case, providerId, fakes, text) => {
    Object.assign(handlers, fakes);
    const user = await showTab();
    const view = await openPanel(user, providerId);
    const field = view.getByLabelText("Enter API Key");
    await user.type(field, "key-12345");
    await user.click(view.getByRole("button", { name: "Verify & Save" }));
    expect(await view.findByText(text)).toBeInTheDocument();
    expect(view.getByText("Setup required")).toBeInTheDocument();
    expect(field).toHaveValue("key-12345");
  });

  it("drops a key load that a newer one superseded", async () => {
    const pending: Record<string, ((key: string) => void)[]> = {};
    const user = await showTab();
    handlers.get_api_key = ({ provider }) =>
      new Promise((resolve) => (pending[provider as string] ??= []).push(resolve as (key: string) => void));
    act(() => useCustomProviderStore.getState().addProvider({ id: "custom:x", name: "X", baseUrl: "https://x.example/v1" }));
    act(() => useCustomProviderStore.getState().addProvider({ id: "custom:y", name: "Y", baseUrl: "https://y.example/v1" }));
    const [older, newer] = pending.openai;
    const others = Object.entries(pending).filter(([provider]) => provider !== "openai").map(([, resolvers]) => resolvers);
    await act(async () => {
      for (const resolvers of others) resolvers[1]?.("");
      newer("sk-newer");
    });
    await act(async () => {
      for (const resolvers of others) resolvers[0]("");
      older("sk-older");
    });
    const openai = await openPanel(user, "openai");
    expect(openai.getByPlaceholderText("sk-...")).toHaveValue("sk-newer");
  });
});

describe("a text that echoes the key", () => {
  const ECHO = "refused key-12345, see key-12345";
  const HIDDEN = "refused (hidden), see (hidden)";

  it.each<[string, string, Record<string, Handler>, string | null]>([
    ["a built-in check", "openai", { verify_provider_key: () => Promise.reject(ECHO) }, null],
    ["OpenRouter's listing", "openrouter", { verify_openai_compatible_provider: () => Promise.reject(ECHO) }, null],
    ["the keyring's refusal", "openai", { verify_provider_key: () => true, save_api_key: () => Promise.reject(new Error(ECHO)) }, HIDDEN],
  ])("from %s is shown and logged with (hidden) in place of the key", async (_case, providerId, fakes, shown) => {
    Object.assign(handlers, fakes);
    const user = await showTab();
    const view = await openPanel(user, providerId);
    await user.type(view.getByLabelText("Enter API Key"), " key-12345 ");
    await user.click(view.getByRole("button", { name: "Verify & Save" }));
    await view.findByText(shown ?? "Invalid key or endpoint");
    const logged = vi.mocked(console.error).mock.calls.map((args) => args.map(String).join(" "));
    expect(logged.some((line) => line.includes(HIDDEN))).toBe(true);
    expect(logged.join("\n")).not.toContain("key-12345");
    expect(document.body.textContent?.replace(/ key-12345 /, "")).not.toContain("key-12345");
  });

  it("from a custom provider's check is shown and logged with (hidden) in place of the key", async () => {
    handlers.verify_openai_compatible_provider = () => Promise.reject(ECHO);
    const user = await showTab();
    await user.click(screen.getByRole("button", { name: /Add custom OpenAI-compatible provider/ }));
    const dialog = within(await screen.findByRole("dialog"));
    for (const [label, text] of Object.entries({ Name: "Gate", "API base URL": "https://g.example/v1", "Bearer API key": " key-12345 " })) {
      await user.type(dialog.getByLabelText(label), text);
    }
    await user.click(dialog.getByRole("button", { name: "Verify & save" }));
    expect(await dialog.findByText(HIDDEN)).toBeInTheDocument();
    expect(vi.mocked(console.error).mock.calls.map((args) => args.map(String).join(" ")).join("\n")).not.toContain("key-12345");
  });
});

describe("custom providers", () => {
  async function fillDialog(user: ReturnType<typeof userEvent.setup>, fields: Partial<Record<string, string>>) {
    await user.click(screen.getByRole("button", { name: /Add custom OpenAI-compatible provider/ }));
    const dialog = within(await screen.findByRole("dialog"));
    for (const [label, text] of Object.entries(fields)) if (text) await user.type(dialog.getByLabelText(label), text);
    await user.click(dialog.getByRole("button", { name: "Verify & save" }));
    return dialog;
  }

  const FIELDS = { Name: " Gate ", "API base URL": " http://127.0.0.1:9/v1// ", "Bearer API key": " key-12345 " };

  it("verifies, stores the key under a new id, keeps the record and opens its panel", async () => {
    handlers.verify_openai_compatible_provider = () => [];
    handlers.save_api_key = () => null;
    const user = await showTab();
    await fillDialog(user, { ...FIELDS, "API-key help URL (optional)": "   " });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const [record] = useCustomProviderStore.getState().providers;
    expect(record).toEqual({ id: expect.stringMatching(/^custom:[0-9a-f-]{36}$/), name: "Gate", baseUrl: "http://127.0.0.1:9/v1" });
    expect(calls.filter(([command]) => command !== "get_api_key")).toEqual([
      ["verify_openai_compatible_provider", { baseUrl: "http://127.0.0.1:9/v1//", key: "key-12345" }],
      ["save_api_key", { provider: record.id, key: "key-12345" }],
    ]);
    const gate = within(panel(record.id));
    expect(gate.getByText("0 models active")).toBeInTheDocument();
    expect(gate.getByText("Remove provider")).toBeInTheDocument();
    expect(gate.queryByText("Get API Key")).toBeNull();
    expect(gate.getByText("G")).toBeInTheDocument();
  });

  it.each<[string, Partial<Record<string, string>>, Record<string, Handler>, string]>([
    ["a missing field, before any call", { Name: "Gate", "Bearer API key": "key-12345" }, {}, "Name, API base URL, and API key are required."],
    [
      "the check's own text",
      FIELDS,
      { verify_openai_compatible_provider: () => Promise.reject("Use HTTPS, or HTTP only for a local loopback server.") },
      "Use HTTPS, or HTTP only for a local loopback server.",
    ],
    ["the store's text", FIELDS, { verify_openai_compatible_provider: () => [], save_api_key: () => Promise.reject("The keyring is locked.") }, "The keyring is locked."],
    ["a failure without a text", FIELDS, { verify_openai_compatible_provider: () => Promise.reject({}) }, "Could not verify this provider."],
  ])("%s", async (_case, fields, fakes, text) => {
    Object.assign(handlers, fakes);
    const user = await showTab();
    const dialog = await fillDialog(user, fields);
    expect(await dialog.findByText(text)).toBeInTheDocument();
    expect(useCustomProviderStore.getState().providers).toEqual([]);
    expect(dialog.getByLabelText("Name")).toHaveValue(fields.Name);
    if (!fields["API base URL"]) expect(commands()).toEqual([]);
  });

  it("removes a provider, its models and its key only when the question is answered yes", async () => {
    const gate = { id: "custom:g", name: "Gate", baseUrl: "https://g.example/v1" };
    const other: ModelEntry = { id: "gpt-4o", name: "GPT", provider: "openai", modelId: "gpt-4o", enabled: true };
    useCustomProviderStore.setState({ providers: [gate] });
    useModelStore.setState({ models: [{ id: "custom:g::m", name: "M", provider: "custom:g", modelId: "m", enabled: true }, other] });
    handlers.get_api_key = ({ provider }) => (provider === "custom:g" ? "key-12345" : "");
    handlers.save_api_key = () => null;
    const user = await showTab();
    const view = await openPanel(user, "custom:g");

    await user.click(view.getByRole("button", { name: /Remove provider/ }));
    const question = within(await screen.findByRole("dialog"));
    expect(
      question.getByText("Remove Gate and its configured models? Existing canvas nodes will keep their selection but cannot run."),
    ).toBeInTheDocument();
    await user.click(question.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(commands()).toEqual([]);
    expect(useModelStore.getState().models).toHaveLength(2);

    await user.click(view.getByRole("button", { name: /Remove provider/ }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(panel("custom:g")).toBeNull());
    expect(calls.filter(([command]) => command === "save_api_key")).toEqual([["save_api_key", { provider: "custom:g", key: "" }]]);
    expect(useModelStore.getState().models).toEqual([other]);
    expect(useCustomProviderStore.getState().providers).toEqual([]);
  });

  it("keeps everything when the key cannot be deleted", async () => {
    useCustomProviderStore.setState({ providers: [{ id: "custom:g", name: "Gate", baseUrl: "https://g.example/v1" }] });
    handlers.get_api_key = ({ provider }) => (provider === "custom:g" ? "key-12345" : "");
    handlers.save_api_key = () => Promise.reject("The keyring is locked.");
    const user = await showTab();
    const view = await openPanel(user, "custom:g");
    await user.click(view.getByRole("button", { name: /Remove provider/ }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(commands()).toEqual(["save_api_key"]));
    expect(panel("custom:g")).not.toBeNull();
    expect(useCustomProviderStore.getState().providers).toHaveLength(1);
  });
});

describe("ProviderIcon", () => {
  it("falls back to the first letter when a mark fails to load", async () => {
    await showTab();
    const mark = within(panel("openai")).getByAltText("OpenAI");
    act(() => {
      mark.dispatchEvent(new Event("error"));
    });
    expect(within(panel("openai")).queryByAltText("OpenAI")).toBeNull();
    expect(within(panel("openai")).getByText("O")).toBeInTheDocument();
  });
});
