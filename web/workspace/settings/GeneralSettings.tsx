// The body of the settings page's "general" tab: Privacy, Export, Audio.
import { useEffect, useState } from "react";
import { FolderOpen, X } from "lucide-react";
import { open as openDialog, type OpenDialogOptions } from "@/bridge/dialog";
import { Card } from "@/ui/card";
import { Label } from "@/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import { loadMicrophones, microphoneOption } from "./microphones";
import { PrivacySection } from "./PrivacySection";

export const FOLDER_PICKER_TITLE = "Choose default export folder";

export function GeneralSettings() {
  const exportPath = useSettingsStore((state) => state.exportPath);
  const setExportPath = useSettingsStore((state) => state.setExportPath);
  const [microphones, setMicrophones] = useState<MediaDeviceInfo[]>([]);
  const [chosenMicrophone, setChosenMicrophone] = useState("");

  useEffect(() => {
    let mounted = true;
    // On purpose: a capture that arrives after the
    // tab was left is stopped at once and its list is not used.
    void loadMicrophones(() => mounted).then((inputs) => {
      if (!mounted || inputs === null) return;
      setMicrophones(inputs);
      if (inputs.length > 0) setChosenMicrophone(microphoneOption(inputs[0], 0).value);
    });
    return () => {
      mounted = false;
    };
  }, []);

  const chooseExportFolder = async () => {
    const options: OpenDialogOptions = { directory: true, multiple: false, title: FOLDER_PICKER_TITLE };
    if (exportPath) options.defaultPath = exportPath;
    try {
      const chosen = await openDialog(options);
      if (typeof chosen === "string" && chosen !== "") setExportPath(chosen);
    } catch (error) {
      console.error("Failed to open folder picker:", error);
    }
  };

  return (
    <div className="space-y-10">
      <PrivacySection />
      <section>
        <h2 className="text-2xl font-semibold mb-2 text-(--text-main)">Export</h2>
        <p className="text-base text-(--text-muted-1) mb-4">Set a default directory for canvas exports.</p>
        <Card className="bg-(--settings-card-bg) border-0 p-4 gap-0">
          <Label className="text-lg mb-2 block text-(--text-main)">Default Export Path</Label>
          <p className="text-sm text-(--text-muted-1) mb-5">
            When exporting a canvas, the save dialog will open to this folder by default.
          </p>
          <div className="flex items-center gap-3 mt-3">
            <button
              type="button"
              onClick={chooseExportFolder}
              className="flex items-center gap-2.5 px-5 py-2.5 rounded-full bg-(--select-trigger) text-(--color-zinc-200) hover:bg-(--color-zinc-700) transition-colors text-sm font-medium"
            >
              <FolderOpen className="w-4 h-4" />
              Choose Folder
            </button>
            <div className="flex items-center gap-2 flex-1 min-w-0">
              <span data-testid="export-path" className="text-sm text-(--color-zinc-400) truncate">
                {exportPath || "System default (Downloads)"}
              </span>
              {exportPath && (
                <button
                  type="button"
                  title="Reset to system default"
                  onClick={() => setExportPath("")}
                  className="p-1 rounded-full hover:bg-red-500/20 text-(--color-zinc-500) hover:text-red-400 transition-colors flex-shrink-0"
                >
                  <X className="w-3.5 h-3.5" />
                </button>
              )}
            </div>
          </div>
        </Card>
      </section>
      <section>
        <h2 className="text-2xl font-semibold mb-2 text-(--text-main)">Audio</h2>
        <p className="text-base text-(--text-muted-1) mb-4">Configure input and output settings for optimal performance.</p>
        <Card className="bg-(--settings-card-bg) border-0 p-4 gap-0">
          <Label className="text-lg mb-2 block text-(--text-main)">Preferred Microphone</Label>
          <p className="text-sm text-(--text-muted-1) mb-5">This microphone will be used for voice transcription</p>
          <Select value={chosenMicrophone} onValueChange={setChosenMicrophone}>
            <SelectTrigger className="w-1/2 bg-(--select-trigger) border-0 text-(--color-zinc-200) rounded-full px-5 py-2">
              <SelectValue placeholder="Select a microphone">
                {microphones.map(microphoneOption).find((option) => option.value === chosenMicrophone)?.label}
              </SelectValue>
            </SelectTrigger>
            <SelectContent className="bg-(--select-content) text-(--color-zinc-200)">
              {microphones.map((device, index) => {
                const option = microphoneOption(device, index);
                return (
                  <SelectItem key={option.value} value={option.value}>
                    {option.label}
                  </SelectItem>
                );
              })}
            </SelectContent>
          </Select>
        </Card>
      </section>
    </div>
  );
}
