// The settings page at "/settings": the Home pill, the tabs with the theme menu,
// and the active tab's body only (Radix unmounts the others), always opening on General.
import { useState } from "react";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/ui/tabs";
import { cn } from "@/ui/utils";
import { HomeNavPill } from "./settings/HomeNavPill";
import { settingsTabs } from "./settings/settingsTabs";
import { ThemeMenu } from "./settings/ThemeMenu";

export function SettingsPage() {
  const tabs = settingsTabs();
  const [activeTab, setActiveTab] = useState("general");
  return (
    <div data-page="settings" className="min-h-screen bg-(--settings-bg) text-gray-200 light:text-(--text-main) px-18 py-12 transition-colors">
      <HomeNavPill />
      <div className="flex items-center justify-start mb-6">
        <h1 className="text-4xl font-semibold text-white light:text-(--text-main)">Settings</h1>
      </div>
      <Tabs value={activeTab} onValueChange={setActiveTab} className="space-y-6">
        <div className="flex justify-between">
          <TabsList className="bg-(--settings-tabs-bg) rounded-full p-1 inline-flex">
            {tabs.map((tab) => {
              const active = tab.value === activeTab;
              return (
                <TabsTrigger
                  key={tab.value}
                  value={tab.value}
                  className={cn(
                    "flex items-center gap-2 px-3 py-1.5 text-sm font-medium rounded-full transition-all duration-200",
                    active
                      ? "bg-(--settings-tab-active)! text-white light:text-(--text-main) shadow-sm"
                      : "bg-transparent text-(--settings-tab-inactive-text) hover:bg-(--settings-tab-hover)",
                  )}
                >
                  {/* The active icons are drawn white: the light theme shows them dark. */}
                  <img src={active ? tab.activeIcon : tab.inactiveIcon} width={16} height={16} alt="" className={cn(active && "light:invert")} />
                  {tab.label}
                </TabsTrigger>
              );
            })}
          </TabsList>
          <ThemeMenu />
        </div>
        <div className="bg-transparent">
          {tabs.map(({ value, Body }) => (
            <TabsContent key={value} value={value}>
              <Body />
            </TabsContent>
          ))}
        </div>
      </Tabs>
    </div>
  );
}
