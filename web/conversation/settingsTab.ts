// The Prompts tab of the settings page, registered by the app's root.
import { PROMPTS_ACTIVE, PROMPTS_INACTIVE } from "@/workspace/settings/tabIcons";
import type { SettingsTab } from "@/workspace/settings/settingsTabs";
import { PersonasSettings } from "./PersonasSettings";

export const promptsSettingsTab: SettingsTab = {
  value: "prompts",
  label: "Prompts",
  activeIcon: PROMPTS_ACTIVE,
  inactiveIcon: PROMPTS_INACTIVE,
  Body: PersonasSettings,
};
