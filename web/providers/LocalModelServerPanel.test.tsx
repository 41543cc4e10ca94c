import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { LocalModelServerPanel } from "./LocalModelServerPanel";
import { localModelAutoSync } from "./localModelAutoSync";
import { useModelStore } from "./modelStore";

// A local model server in the page's fetch: its installed models, a pull whose lines the test
// sends, and a delete that may be refused.
interface FakeServer {
  up: boolean;
  models: string[];
  refuseDelete: boolean;
  requests: string[];
  pullLine: (line: string | Uint8Array) => void;
  endPull: () => void;
  pullCancelled: boolean;
  tagsGate?: Promise<void>;
}

let server: FakeServer;

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status });
}

function startFakeServer(): FakeServer {
  const fake: FakeServer = { up: true, models: [], refuseDelete: false, requests: [], pullLine: () => {}, endPull: () => {}, pullCancelled: false };
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    fake.requests.push(`${method} ${url}`);
    if (!fake.up) throw new TypeError("Load failed");
    const path = new URL(url).pathname;
    if (path === "/api/tags") {
      await fake.tagsGate;
      return json({ models: fake.models.map((name) => ({ name, details: {} })) });
    }
    if (path === "/api/delete") {
      const { name } = JSON.parse(String(init.body)) as { name: string };
      if (fake.refuseDelete) return json({ error: "refused" }, 500);
      fake.models = fake.models.filter((model) => model !== name);
      return json({});
    }
    if (path === "/api/pull") {
      const stream = new ReadableStream<Uint8Array>({
        start(controller) {
          fake.pullLine = (line) => controller.enqueue(typeof line === "string" ? new TextEncoder().encode(line) : line);
          fake.endPull = () => controller.close();
          init.signal?.addEventListener("abort", () => controller.error(new DOMException("The operation was aborted.", "AbortError")));
        },
        cancel() {
          fake.pullCancelled = true;
        },
      });
      return new Response(stream, { status: 200 });
    }
    return json({}, 404);
  });
  return fake;
}

beforeEach(() => {
  resetStorageForTests();
  useModelStore.setState({ models: [] });
  server = startFakeServer();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const summary = () => screen.getByTestId("local-server-summary").textContent;

describe("the local model server panel", () => {
  it("shows the server view during the first check, then the not-detected view; Retry checks again", async () => {
    server.up = false;
    let open: () => void = () => {};
    server.tagsGate = new Promise((resolve) => (open = resolve));
    const user = userEvent.setup();
    render(<LocalModelServerPanel />);
    expect(screen.getByText("Running")).toBeInTheDocument();
    expect(summary()).toBe("0 Models Installed • http://localhost:11434");
    expect(await screen.findByText("Ollama Not Detected")).toBeInTheDocument();
    server.up = true;
    await user.click(screen.getByRole("button", { name: "Retry" }));
    expect(screen.getByText("Running")).toBeInTheDocument();
    act(() => open());
    await waitFor(() => expect(server.requests.filter((request) => request.endsWith("/api/tags")).length).toBe(3));
    expect(screen.queryByText("Ollama Not Detected")).toBeNull();
  });

  it("lists the installed models into the catalogue; a stored address is used, typing stores each text", async () => {
    localStorage.setItem("ollama_url", "http://127.0.0.1:7");
    server.models = ["llama3", "phi"];
    const user = userEvent.setup();
    render(<LocalModelServerPanel />);
    await waitFor(() => expect(summary()).toBe("2 Models Installed • http://127.0.0.1:7"));
    expect(useModelStore.getState().models.map((model) => model.id)).toEqual(["llama3", "phi"]);
    await user.click(screen.getByRole("button", { name: "Configure" }));
    await user.type(screen.getByLabelText("Server URL"), "9");
    expect(localStorage.getItem("ollama_url")).toBe("http://127.0.0.1:79");
    await user.type(screen.getByLabelText("Server URL"), "{Backspace}{Backspace}");
    expect(localStorage.getItem("ollama_url")).toBe("http://127.0.0.1:");
    expect(server.requests.every((request) => request.startsWith("GET http://127.0.0.1:7/"))).toBe(true);
  });

  it("refreshes the list after a delete, also when the server refuses it", async () => {
    server.models = ["llama3"];
    server.refuseDelete = true;
    const user = userEvent.setup();
    render(<LocalModelServerPanel />);
    await user.click(await screen.findByRole("button", { name: "Delete llama3" }));
    await waitFor(() => expect(server.requests.slice(-2)).toEqual(["DELETE http://localhost:11434/api/delete", "GET http://localhost:11434/api/tags"]));
    server.refuseDelete = false;
    await user.click(screen.getByRole("button", { name: "Delete llama3" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Delete llama3" })).toBeNull());
    expect(useModelStore.getState().models).toEqual([]);
  });
});

describe("pulling a model", () => {
  // The pull's timers are faked; everything else (fetch, the stream) settles on its own turns.
  async function settle() {
    await act(async () => {
      for (let turn = 0; turn < 10; turn++) await new Promise((resolve) => setImmediate(resolve));
    });
  }
  async function startPull(name: string) {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(<LocalModelServerPanel />);
    await settle();
    expect(server.requests).toHaveLength(2);
    fireEvent.change(screen.getByPlaceholderText("Pull model (e.g. llama3)"), { target: { value: name } });
    fireEvent.keyDown(screen.getByPlaceholderText("Pull model (e.g. llama3)"), { key: "Enter" });
    await settle();
  }
  async function send(line: string) {
    act(() => server.pullLine(line));
    await settle();
  }
  async function wait(ms: number) {
    act(() => vi.advanceTimersByTime(ms));
    await settle();
  }
  const status = () => screen.getByTestId("pull-status").textContent;
  const width = () => (screen.getByTestId("pull-bar") as HTMLElement).style.width;
  const field = () => screen.getByPlaceholderText("Pull model (e.g. llama3)");

  it("shows the server's progress, then Completed, and refreshes the list with the field emptied", async () => {
    await startPull("qwen");
    expect(status()).toBe("Initializing... ");
    await send('{"status":"pulling manifest"}\n{"status":"downloading","total":2048,"comp');
    expect(status()).toBe("pulling manifest ");
    await send('leted":0}\n{"status":"downloading","total":2048,"completed":1280}\n');
    expect(status()).toBe("downloading • 1.3 KB / 2 KB");
    expect(width()).toBe("63%");
    server.models = ["qwen"];
    await send('{"status":"success"}\n');
    expect(status()).toBe("Completed • 1.3 KB / 2 KB");
    expect(width()).toBe("100%");
    expect(screen.getByTestId("pull-done")).toBeInTheDocument();
    act(() => server.endPull());
    await wait(1499);
    expect(screen.getByTestId("pull-progress")).toBeInTheDocument();
    await wait(1);
    expect(field()).toHaveValue("");
    expect(useModelStore.getState().models.map((model) => model.id)).toEqual(["qwen"]);
    expect(server.requests).toEqual([
      "GET http://localhost:11434/api/tags",
      "GET http://localhost:11434/api/tags",
      "POST http://localhost:11434/api/pull",
      "GET http://localhost:11434/api/tags",
    ]);
  });

  it("Stop: Cancelling..., then Cancelled, then the field with the name still in it", async () => {
    await startPull("llama3");
    await send('{"status":"downloading","total":100,"completed":10}\n');
    expect(status()).toBe("downloading • 10 B / 100 B");
    act(() => screen.getByRole("button", { name: "Stop" }).click());
    expect(status()).toBe("Cancelling... • 10 B / 100 B");
    await settle();
    expect(status()).toBe("Cancelled • 10 B / 100 B");
    await wait(3000);
    expect(field()).toHaveValue("llama3");
  });

  it("a line past 16 MiB stops the pull with an error naming the limit and cancels the body", async () => {
    await startPull("huge");
    await send('{"status":"downloading","total":100,"completed":10}\n{"status":"');
    const chunk = new Uint8Array(1024 * 1024).fill(0x78);
    for (let i = 0; i < 17; i++) act(() => server.pullLine(chunk));
    await settle();
    expect(status()).toBe("Error: The local model server sent a line longer than 16 MiB; the rest was not read. • 10 B / 100 B");
    expect(server.pullCancelled).toBe(true);
    await wait(3000);
    expect(field()).toHaveValue("huge");
  });

  it("a stream that ends without success keeps the last status for a while", async () => {
    await startPull("nope");
    await send('{"status":"pulling manifest"}\n{"error":"file does not exist"}\n');
    expect(status()).toBe("pulling manifest ");
    act(() => server.endPull());
    await settle();
    await wait(2999);
    expect(status()).toBe("pulling manifest ");
    await wait(1);
    expect(field()).toHaveValue("nope");
  });
});

describe("the start-up sync", () => {
  function Root() {
    localModelAutoSync();
    return null;
  }

  it("copies the server's models into the catalogue", async () => {
    server.models = ["llama3"];
    useModelStore.setState({ models: [{ id: "gpt-4o", name: "GPT", provider: "openai", modelId: "gpt-4o", enabled: true }] });
    render(<Root />);
    await waitFor(() => expect(useModelStore.getState().models.map((model) => model.id)).toEqual(["gpt-4o", "llama3"]));
  });

  it("keeps the last synced models when the server is down, and says so on the debug line", async () => {
    server.up = false;
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    const synced = [{ id: "llama3", name: "llama3", provider: "ollama", modelId: "llama3", enabled: true, capabilities: ["chat"] }];
    useModelStore.setState({ models: synced });
    render(<Root />);
    await waitFor(() => expect(debug).toHaveBeenCalledWith("Ollama auto-sync failed (is it running?)"));
    expect(useModelStore.getState().models).toEqual(synced);
  });
});
