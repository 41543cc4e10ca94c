// The settings tabs of the folders above the workspace, registered once before the first render.
import { promptsSettingsTab } from "@/conversation/settingsTab";
import { registerSettingsTabs } from "@/workspace/settings/settingsTabs";

registerSettingsTabs([promptsSettingsTab]);
