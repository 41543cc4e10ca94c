// The file write, loaded on demand (its own chunk): the text goes as raw UTF-8 bytes, the path
// and options as request headers.
import { invoke } from "../native";

export interface WriteFileOptions {
  append?: boolean;
  create?: boolean;
}

export async function writeTextFile(path: string, text: string, options: WriteFileOptions = {}): Promise<void> {
  const bytes = new TextEncoder().encode(text);
  await invoke("plugin:fs|write_text_file", bytes, {
    headers: { path: encodeURIComponent(path), options: JSON.stringify(options) },
  });
}
