import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/**
 * Joins class values with clsx and resolves conflicts with tailwind-merge (default
 * configuration): of two classes that set the same property under the same variants, the later
 * one stays. Wrappers pass their defaults first and the caller's className last, so the caller wins.
 */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
