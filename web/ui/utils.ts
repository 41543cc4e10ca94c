import { clsx, type ClassValue } from "clsx";
import type { KeyboardEvent } from "react";
import { twMerge } from "tailwind-merge";

/**
 * Joins class values with clsx and resolves conflicts with tailwind-merge (default
 * configuration): of two classes that set the same property under the same variants, the later
 * one stays. Wrappers pass their defaults first and the caller's className last, so the caller wins.
 */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

/**
 * A key handler for an element that acts on a click without being a button: Enter or Space on
 * the element itself act as the click does; keys meant for a control inside it are left alone.
 */
export function actOnKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    action();
  };
}
