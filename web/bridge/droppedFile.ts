// Files dropped on the window from the file manager. WebKitGTK hands the page neither File
// objects nor the file's address (the drop's uri-list reads empty); the desktop shell reads the
// files of the latest drop for the page, once. Call readDroppedFiles() from the drop handler.
import { invoke } from "./native";

export interface DroppedFile {
  name: string;
  /** MIME type from the file's name; "" when unknown, as for a picked file. */
  type: string;
  size: number;
  /** The file's contents; null when it is larger than the file node accepts (its size still says so). */
  file: File | null;
}

/** True for a drop from the file manager as WebKitGTK shows it: addresses, no File objects. */
export function isFileManagerDrop(transfer: Pick<DataTransfer, "types" | "files"> | null): boolean {
  return !!transfer && transfer.files.length === 0 && Array.from(transfer.types).includes("text/uri-list");
}

interface NativeDroppedFile {
  name: string;
  type: string;
  size: number;
  bytes: string | null;
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The files of the latest drop on the window, in the drop's order; [] once they have been read. */
export async function readDroppedFiles(): Promise<DroppedFile[]> {
  const files = await invoke<NativeDroppedFile[]>("plugin:drop|read_files");
  return files.map((read) => ({
    name: read.name,
    type: read.type,
    size: read.size,
    file: read.bytes === null ? null : new File([decodeBase64(read.bytes)], read.name, { type: read.type }),
  }));
}
