import { invoke } from "./native";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** Native open dialog; null when the user cancels. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** Native save dialog; null when the user cancels. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

/** Native message box; resolves (with null) once the user closes it. */
export function message(text: string, options: { title?: string; kind?: "info" | "warning" | "error" } = {}): Promise<unknown> {
  return invoke("plugin:dialog|message", { message: text, title: options.title, kind: options.kind });
}
