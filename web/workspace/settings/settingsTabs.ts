import type { ComponentType } from "react";
import { PersonasSettings } from "@/conversation/PersonasSettings";
import { ProvidersSettings } from "@/providers/ProvidersSettings";
import { GeneralSettings } from "./GeneralSettings";
import {
  GENERAL_ACTIVE,
  GENERAL_INACTIVE,
  PROMPTS_ACTIVE,
  PROMPTS_INACTIVE,
  PROVIDERS_ACTIVE,
  PROVIDERS_INACTIVE,
} from "./tabIcons";

export type SettingsTabValue = "general" | "providers" | "prompts";

export interface SettingsTab {
  value: SettingsTabValue;
  label: string;
  activeIcon: string;
  inactiveIcon: string;
  Body: ComponentType;
}

/** The settings tabs in display order. */
export const SETTINGS_TABS: readonly SettingsTab[] = [
  { value: "general", label: "General", activeIcon: GENERAL_ACTIVE, inactiveIcon: GENERAL_INACTIVE, Body: GeneralSettings },
  {
    value: "providers",
    label: "Providers",
    activeIcon: PROVIDERS_ACTIVE,
    inactiveIcon: PROVIDERS_INACTIVE,
    Body: ProvidersSettings,
  },
  { value: "prompts", label: "Prompts", activeIcon: PROMPTS_ACTIVE, inactiveIcon: PROMPTS_INACTIVE, Body: PersonasSettings },
];
