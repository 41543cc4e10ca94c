// The tabs of the settings page. The page's own come first; a folder above the workspace adds
// its tab by exporting a `SettingsTab` record, which the app's root registers once at start
// (web/app/settingsTabs.ts).
import type { ComponentType } from "react";
import { ProvidersSettings } from "@/providers/ProvidersSettings";
import { GeneralSettings } from "./GeneralSettings";
import { GENERAL_ACTIVE, GENERAL_INACTIVE, PROVIDERS_ACTIVE, PROVIDERS_INACTIVE } from "./tabIcons";

export interface SettingsTab {
  value: string;
  label: string;
  activeIcon: string;
  inactiveIcon: string;
  Body: ComponentType;
}

const OWN_TABS: readonly SettingsTab[] = [
  { value: "general", label: "General", activeIcon: GENERAL_ACTIVE, inactiveIcon: GENERAL_INACTIVE, Body: GeneralSettings },
  {
    value: "providers",
    label: "Providers",
    activeIcon: PROVIDERS_ACTIVE,
    inactiveIcon: PROVIDERS_INACTIVE,
    Body: ProvidersSettings,
  },
];

let tabs: readonly SettingsTab[] = OWN_TABS;

/** Adds tabs after those already there; a tab whose value is taken replaces the older one. */
export function registerSettingsTabs(list: readonly SettingsTab[]): void {
  const values = new Set(list.map((tab) => tab.value));
  tabs = [...tabs.filter((tab) => !values.has(tab.value)), ...list];
}

/** The settings tabs in display order. */
export function settingsTabs(): readonly SettingsTab[] {
  return tabs;
}
