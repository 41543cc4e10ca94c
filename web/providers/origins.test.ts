import { afterEach, describe, expect, it } from "vitest";
import { providerCatalog } from "./catalog";
import { localServerUrl, providerOrigin } from "./origins";

const GLOBAL = "__ZIRVANTA_TEST_ORIGINS__";

afterEach(() => {
  delete (window as unknown as Record<string, unknown>)[GLOBAL];
  localStorage.clear();
});

describe("provider origins", () => {
  it("are the built-in ones when the page was given none", () => {
    expect(providerOrigin("openai")).toBe("https://api.openai.com");
    expect(localServerUrl()).toBe("http://localhost:11434");
    expect(providerCatalog().map((entry) => entry.listUrl ?? entry.baseUrl)).toEqual([
      "https://api.openai.com/v1/models",
      undefined,
      "https://generativelanguage.googleapis.com/v1beta/models",
      "https://api.perplexity.ai/models",
      "https://api.deepseek.com/models",
      "https://api.groq.com/openai/v1/models",
      "https://openrouter.ai/api/v1",
    ]);
  });

  it("follow a test build's overrides, and a stored local address wins over the default", () => {
    (window as unknown as Record<string, unknown>)[GLOBAL] = Object.freeze({ groq: "http://127.0.0.1:4100", local_model_server: "http://127.0.0.1:4101" });
    expect(providerCatalog().find((entry) => entry.id === "groq")?.listUrl).toBe("http://127.0.0.1:4100/openai/v1/models");
    expect(providerOrigin("openai")).toBe("https://api.openai.com");
    expect(localServerUrl()).toBe("http://127.0.0.1:4101");
    localStorage.setItem("ollama_url", "");
    expect(localServerUrl()).toBe("http://127.0.0.1:4101");
    localStorage.setItem("ollama_url", "http://127.0.0.1:5/");
    expect(localServerUrl()).toBe("http://127.0.0.1:5/");
  });
});
