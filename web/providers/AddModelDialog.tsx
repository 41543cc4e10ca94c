// "Add chat model": pick a model the provider lists for the stored key, or type its id.
import { useEffect, useState } from "react";
import { CheckIcon, ChevronsUpDownIcon, LoaderCircleIcon, SearchIcon } from "lucide-react";
import { Button } from "@/ui/button";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from "@/ui/command";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { Popover, PopoverContent, PopoverTrigger } from "@/ui/popover";
import { cn } from "@/ui/utils";
import type { ProviderCatalogEntry } from "./catalog";
import { ErrorLine } from "./ErrorLine";
import { failureText } from "./failure";
import { checksByListing } from "./keys";
import { compositeModelId, useModelStore, type ModelEntry } from "./modelStore";
import { LIST_FAILED, listProviderModels, modelExists, type ListedModel } from "./remoteModels";

interface AddModelDialogProps {
  entry: ProviderCatalogEntry;
  /** The provider's verified key, when the tab holds one. */
  savedKey: string | undefined;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Mounted afresh for each opening, so fields, list and error start empty. */
export function AddModelDialog({ entry, savedKey, open, onOpenChange }: AddModelDialogProps) {
  const [listed, setListed] = useState<ListedModel[]>([]);
  const [listing, setListing] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [modelId, setModelId] = useState("");
  const [displayName, setDisplayName] = useState("");
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!savedKey) return;
    let live = true;
    setListing(true);
    listProviderModels(entry, savedKey)
      .then((models) => live && setListed(models))
      .catch((failure: unknown) => live && setError(failureText(failure, LIST_FAILED, savedKey)))
      .finally(() => live && setListing(false));
    return () => {
      live = false;
    };
    // Listed once per opening, with the key held when it opened.
  }, []);

  const pick = (model: ListedModel) => {
    setModelId(model.id);
    if (displayName === "") setDisplayName(model.name ?? model.id);
    setError(null);
    setPickerOpen(false);
  };

  const addChatModel = async () => {
    if (modelId.trim() === "") return;
    if (!savedKey) {
      setError("Verify the API key first.");
      return;
    }
    const providerModelId = modelId.trim();
    const id = compositeModelId(entry.id, providerModelId);
    const store = useModelStore.getState();
    if (store.models.some((model) => model.id === id)) {
      setError("This model is already added for this provider.");
      return;
    }
    setAdding(true);
    setError(null);
    try {
      const compatible = checksByListing(entry);
      if (!compatible && !(await modelExists(entry.id, providerModelId, savedKey))) {
        setError(`Model "${providerModelId}" was not found or is not available to this key.`);
        return;
      }
      const known = listed.find((model) => model.id === providerModelId);
      const added: ModelEntry = {
        id,
        name: displayName.trim() || known?.name || providerModelId,
        modelId: providerModelId,
        provider: entry.id,
        enabled: true,
      };
      if (known && known.contextLength !== undefined) added.contextLength = known.contextLength;
      if (compatible) added.capabilities = ["chat"];
      useModelStore.getState().addModel(added);
      onOpenChange(false);
    } catch (failure) {
      setError(failureText(failure, "Could not add this model.", savedKey));
    } finally {
      setAdding(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-[425px]">
        <DialogHeader>
          <DialogTitle>Add chat model</DialogTitle>
          <DialogDescription>Add a model to {entry.name || "this provider"}.</DialogDescription>
        </DialogHeader>
        <div className="grid gap-4">
          <Popover open={pickerOpen} onOpenChange={setPickerOpen}>
            <PopoverTrigger asChild>
              <Button variant="outline" role="combobox" aria-expanded={pickerOpen} className="w-full justify-between font-normal">
                <span className="flex min-w-0 items-center gap-2">
                  <SearchIcon className="opacity-50" />
                  <span className="truncate">{modelId || "Search available models"}</span>
                </span>
                {listing ? <LoaderCircleIcon className="animate-spin" /> : <ChevronsUpDownIcon className="opacity-50" />}
              </Button>
            </PopoverTrigger>
            <PopoverContent className="w-[375px] p-0">
              <Command>
                <CommandInput placeholder="Search models..." />
                <CommandList>
                  <CommandEmpty>No models found. Enter an ID manually below.</CommandEmpty>
                  <CommandGroup>
                    {listed.map((model) => (
                      <CommandItem key={model.id} value={model.id} onSelect={() => pick(model)}>
                        <span className="truncate">{model.name ?? model.id}</span>
                        <CheckIcon className={cn("ml-auto", model.id === modelId ? "opacity-100" : "opacity-0")} />
                      </CommandItem>
                    ))}
                  </CommandGroup>
                </CommandList>
              </Command>
            </PopoverContent>
          </Popover>
          <div className="grid gap-2">
            <Label htmlFor="add-model-name">Display name</Label>
            <Input id="add-model-name" placeholder="Model name" value={displayName} onChange={(event) => setDisplayName(event.target.value)} />
          </div>
          <div className="grid gap-2">
            <Label htmlFor="add-model-id">Model ID</Label>
            <Input
              id="add-model-id"
              placeholder="e.g. openai/gpt-4"
              value={modelId}
              onChange={(event) => {
                setModelId(event.target.value);
                setError(null);
              }}
            />
            <p className="text-muted-foreground text-xs">You can enter a model ID manually when it is not listed.</p>
          </div>
          <ErrorLine text={error} />
        </div>
        <DialogFooter>
          <Button onClick={() => void addChatModel()} disabled={modelId === "" || adding}>
            {adding && <LoaderCircleIcon className="animate-spin" />}
            {adding ? "Adding..." : "Add model"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
