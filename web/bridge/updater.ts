// The page's interface to the desktop framework's updater service. Start-up
// registers no updater service and the capability grants none of its commands, so every call is
// refused by the platform ("Command plugin:updater|check not allowed by ACL"); the install path
// is kept for a configuration that grants it.
import { invoke } from "./native";

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson?: Record<string, unknown>;
}

export interface Update {
  version: string;
  body?: string;
  currentVersion: string;
  date?: string;
  rid: number;
  /** Downloads, verifies and installs the update; progress events go to `onEvent`. */
  downloadAndInstall(onEvent?: (event: unknown) => void): Promise<void>;
}

interface ChannelBridge {
  transformCallback(callback: (message: unknown) => void): number;
  unregisterCallback(id: number): void;
}

function channelBridge(): ChannelBridge | undefined {
  const bridge = (window as unknown as { __ZIRVANTA__?: Partial<ChannelBridge> }).__ZIRVANTA__;
  return bridge && typeof bridge.transformCallback === "function" ? (bridge as ChannelBridge) : undefined;
}

/** Downloads and installs the update `rid`, with a progress channel that forwards to `onEvent`. */
export async function downloadAndInstall(rid: number, onEvent: (event: unknown) => void = () => {}): Promise<void> {
  const bridge = channelBridge();
  const channelId = bridge?.transformCallback((message) => onEvent(message));
  try {
    await invoke("plugin:updater|download_and_install", {
      onEvent: channelId === undefined ? null : `__CHANNEL__:${channelId}`,
      rid,
    });
  } finally {
    if (channelId !== undefined) bridge?.unregisterCallback(channelId);
  }
}

/** Asks the updater service for a newer version: null when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  if (!metadata) return null;
  return {
    version: metadata.version,
    body: metadata.body,
    currentVersion: metadata.currentVersion,
    date: metadata.date,
    rid: metadata.rid,
    downloadAndInstall: (onEvent) => downloadAndInstall(metadata.rid, onEvent),
  };
}
