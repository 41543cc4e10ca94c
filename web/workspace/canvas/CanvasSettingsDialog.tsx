import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { Circle, CircleCheck, MousePointer2, Touchpad, type LucideIcon } from "lucide-react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { RightArrowIcon } from "@/ui/icons";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { cn } from "@/ui/utils";
import { isChatModel, useModelStore } from "@/providers/modelStore";
import { portalEventGuard } from "@/ui/portal-event-guard";
import { useSettingsStore, type ControlMode } from "@/workspace/stores/settingsStore";

const CONTROL_MODES: Array<{ value: ControlMode; title: string; description: string; icon: LucideIcon }> = [
  { value: "touchpad", title: "Touchpad", description: "Pan and move around the canvas using two fingers.", icon: Touchpad },
  { value: "mouse", title: "Mouse", description: "Navigate by zooming in and out with scroll wheel", icon: MousePointer2 },
];

export interface CanvasSettingsDialogProps {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
}

export function CanvasSettingsDialog({ isOpen, onOpenChange }: CanvasSettingsDialogProps) {
  const navigate = useNavigate();
  const controlMode = useSettingsStore((state) => state.controlMode);
  const defaultModelId = useSettingsStore((state) => state.defaultModelId);
  const models = useModelStore((state) => state.models);
  const [pendingMode, setPendingMode] = useState<ControlMode>(controlMode);
  const [pendingModel, setPendingModel] = useState(defaultModelId);

  useEffect(() => {
    if (!isOpen) return;
    setPendingMode(controlMode === "touchpad" ? "touchpad" : "mouse");
    setPendingModel(defaultModelId);
  }, [isOpen, controlMode, defaultModelId]);

  // One radio of the group takes Tab (the chosen one); the arrow keys move the choice and the focus.
  const radios = useRef<Array<HTMLDivElement | null>>([]);
  const movementHeading = useId();
  const moveChoice = (event: KeyboardEvent, index: number) => {
    const step = event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : event.key === "ArrowUp" || event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0 && event.key !== " " && event.key !== "Enter") return;
    event.preventDefault();
    const next = (index + step + CONTROL_MODES.length) % CONTROL_MODES.length;
    setPendingMode(CONTROL_MODES[next]!.value);
    radios.current[next]?.focus();
  };

  const saveChanges = () => {
    const settings = useSettingsStore.getState();
    settings.setControlMode(pendingMode);
    settings.setDefaultModelId(pendingModel);
    onOpenChange(false);
  };

  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="bg-black border-zinc-800 text-white light:bg-white light:text-(--text-main) sm:max-w-[500px] p-0 gap-0 overflow-hidden rounded-2xl" {...portalEventGuard}>
        <DialogHeader className="p-6 pb-2">
          <DialogTitle className="text-xl font-semibold tracking-tight">Canvas Setting</DialogTitle>
          <DialogDescription className="text-zinc-500 text-sm">Manage your canvas control</DialogDescription>
        </DialogHeader>
        <div className="h-px w-full bg-zinc-900 light:bg-zinc-800" />
        <div className="p-6 space-y-6">
          <section className="space-y-3">
            <h3 id={movementHeading} className="text-sm font-medium text-zinc-200">Canvas Movement</h3>
            <div role="radiogroup" aria-labelledby={movementHeading} className="space-y-3">
              {CONTROL_MODES.map(({ value, title, description, icon: Icon }, index) => {
                const selected = pendingMode === value;
                return (
                  <div
                    key={value}
                    ref={(element) => {
                      radios.current[index] = element;
                    }}
                    role="radio"
                    aria-checked={selected}
                    tabIndex={selected ? 0 : -1}
                    onKeyDown={(event) => moveChoice(event, index)}
                    className={cn(
                      "group flex items-center justify-between p-4 rounded-xl border cursor-pointer transition-all outline-none focus-visible:ring-2 focus-visible:ring-(--color-accent-main)",
                      selected
                        ? "bg-zinc-900 border-zinc-600 ring-1 ring-zinc-600 light:bg-(--color-gray-850)"
                        : "bg-black border-zinc-800 hover:bg-zinc-900/50 light:bg-white light:hover:bg-(--color-gray-850)",
                    )}
                    onClick={() => setPendingMode(value)}
                  >
                    <div className="flex items-center gap-4">
                      <div className="p-2.5 rounded-lg bg-zinc-950 border border-zinc-800 text-zinc-400 light:bg-white">
                        <Icon className="w-5 h-5" />
                      </div>
                      <div>
                        <div className="text-sm font-medium text-zinc-100">{title}</div>
                        <div className="text-xs text-zinc-500 mt-0.5">{description}</div>
                      </div>
                    </div>
                    <div className="text-zinc-500">
                      {selected ? <CircleCheck className="w-5 h-5 text-white light:text-(--text-main)" /> : <Circle className="w-5 h-5 opacity-20 light:opacity-100" />}
                    </div>
                  </div>
                );
              })}
            </div>
          </section>
          <section className="space-y-3">
            <h3 className="text-sm font-medium text-zinc-200">Default AI Model</h3>
            <Select value={pendingModel} onValueChange={setPendingModel}>
              <SelectTrigger className="w-full h-11 bg-zinc-900 border-zinc-800 text-zinc-300 focus:ring-zinc-700 light:bg-(--color-gray-850) rounded-lg">
                <SelectValue placeholder="Select a model">{models.find((model) => isChatModel(model) && model.id === pendingModel)?.name}</SelectValue>
              </SelectTrigger>
              <SelectContent className="bg-zinc-950 border-zinc-800 text-zinc-300 light:bg-white" {...portalEventGuard}>
                {models.filter(isChatModel).map((model) => (
                  <SelectItem key={model.id} value={model.id}>
                    {model.name}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <button
              type="button"
              className="flex items-center gap-1 text-xs text-zinc-500 cursor-pointer hover:text-zinc-300 transition-colors w-fit rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-(--color-accent-main)"
              onClick={() => {
                onOpenChange(false);
                navigate("/settings");
              }}
            >
              Go to settings
              <RightArrowIcon className="w-3 h-3" />
            </button>
          </section>
        </div>
        <DialogFooter className="p-6 pt-0">
          <Button
            className="w-full bg-(--color-accent-light) hover:bg-(--color-accent-main) light:bg-(--color-accent-main) light:hover:bg-(--color-accent-dark) text-white font-medium h-11 rounded-full text-sm"
            onClick={saveChanges}
          >
            Save Changes
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
