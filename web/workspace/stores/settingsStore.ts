import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistOptions } from "@/storage/persisted";

export type ControlMode = "mouse" | "touchpad";

export interface SettingsState {
  controlMode: ControlMode;
  defaultModelId: string;
  appEnabled: boolean;
  exportPath: string;
  setControlMode: (controlMode: ControlMode) => void;
  setDefaultModelId: (defaultModelId: string) => void;
  setAppEnabled: (appEnabled: boolean) => void;
  setExportPath: (exportPath: string) => void;
}

export const DEFAULT_MODEL_ID = "gemini-2.0-flash";

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => ({
      controlMode: "mouse",
      defaultModelId: DEFAULT_MODEL_ID,
      appEnabled: true,
      exportPath: "",
      setControlMode: (controlMode) => set({ controlMode }),
      setDefaultModelId: (defaultModelId) => set({ defaultModelId }),
      setAppEnabled: (appEnabled) => set({ appEnabled }),
      setExportPath: (exportPath) => set({ exportPath }),
    }),
    persistOptions<SettingsState>("zirv-settings-storage", "settings"),
  ),
);
