import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { fakeMatchMedia } from "./matchMedia";

if (!window.matchMedia) window.matchMedia = fakeMatchMedia();

afterEach(() => {
  cleanup();
  localStorage.clear();
});
