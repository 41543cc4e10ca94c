import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { fakeMatchMedia } from "./matchMedia";

// The token counter loads its ranks module on first use. Loaded here, a count that starts as a
// test file ends finds the module ready instead of importing it while the test environment is
// torn down (vitest then reports an unhandled error and fails the run).
await Promise.all([import("@/workspace/context/cl100k"), import("@/workspace/context/countAll")]);

if (!window.matchMedia) window.matchMedia = fakeMatchMedia();

afterEach(() => {
  cleanup();
  localStorage.clear();
});
