// Settings › Providers: a key per provider, verified before it is stored in the system's
// credential store; the chat models of configured providers; the user's own providers; the local
// model server.
import { useEffect, useMemo, useState } from "react";
import { CircleXIcon, ExternalLinkIcon, EyeIcon, EyeOffIcon, LoaderCircleIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { Accordion, AccordionContent, AccordionItem, AccordionTrigger } from "@/ui/accordion";
import { Button } from "@/ui/button";
import { Card } from "@/ui/card";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { Switch } from "@/ui/switch";
import { AddModelDialog } from "./AddModelDialog";
import { providerList, type ProviderCatalogEntry } from "./catalog";
import { CustomProviderDialog, EMPTY_CUSTOM_PROVIDER_FORM, type CustomProviderForm } from "./CustomProviderDialog";
import { failureText } from "./failure";
import { LocalModelServerPanel } from "./LocalModelServerPanel";
import { checkKey, readStoredKeys, saveKey, verifyOpenAiCompatible } from "./keys";
import { VERIFIED_BADGE } from "./marks";
import { CUSTOM_PROVIDER_PREFIX, useCustomProviderStore, useModelStore, type CustomProvider } from "./modelStore";
import { ProviderIcon } from "./ProviderIcon";
import { useConfirmation } from "./useConfirmation";

export type KeyVerifyStatus = "idle" | "loading" | "valid" | "invalid";

/** How long "valid" stays before the status returns to idle. */
const VALID_SHOWN_MS = 3000;

type ByProvider<T> = Record<string, T>;

function without<T>(map: ByProvider<T>, id: string): ByProvider<T> {
  const next = { ...map };
  delete next[id];
  return next;
}

export function ProvidersSettings() {
  const customProviders = useCustomProviderStore((state) => state.providers);
  const addProvider = useCustomProviderStore((state) => state.addProvider);
  const removeProvider = useCustomProviderStore((state) => state.removeProvider);
  const models = useModelStore((state) => state.models);
  const updateModel = useModelStore((state) => state.updateModel);
  const deleteModel = useModelStore((state) => state.deleteModel);
  const deleteModelsByProvider = useModelStore((state) => state.deleteModelsByProvider);

  const list = useMemo(() => providerList(customProviders), [customProviders]);
  const idList = list.map((entry) => entry.id).join("|");

  const [savedKeys, setSavedKeys] = useState<ByProvider<string>>({});
  const [draftKeys, setDraftKeys] = useState<ByProvider<string>>({});
  const [keyStatus, setKeyStatus] = useState<ByProvider<KeyVerifyStatus>>({});
  // Why the last store of a checked key failed, shown in place of the check's own text.
  const [storeFailure, setStoreFailure] = useState<ByProvider<string>>({});
  const [shownKeys, setShownKeys] = useState<ByProvider<boolean>>({});
  const [keysLoading, setKeysLoading] = useState(true);
  const [openProviderId, setOpenProviderId] = useState("");

  const [customForm, setCustomForm] = useState<CustomProviderForm>(EMPTY_CUSTOM_PROVIDER_FORM);
  const [customError, setCustomError] = useState<string | null>(null);
  const [customBusy, setCustomBusy] = useState(false);
  const [customOpen, setCustomOpen] = useState(false);

  const [addModelFor, setAddModelFor] = useState<{ entry: ProviderCatalogEntry; opening: number } | null>(null);
  const [addModelOpen, setAddModelOpen] = useState(false);

  const { ask, dialog: confirmationDialog } = useConfirmation("Remove provider");

  // loadStoredKeys: again whenever a provider is added or removed; a superseded run is dropped.
  useEffect(() => {
    let live = true;
    void readStoredKeys(idList.split("|")).then((found) => {
      if (!live) return;
      setSavedKeys((keys) => ({ ...keys, ...found }));
      setDraftKeys((drafts) => ({ ...drafts, ...found }));
      setKeysLoading(false);
    });
    return () => {
      live = false;
    };
  }, [idList]);

  const setStatus = (id: string, status: KeyVerifyStatus) => setKeyStatus((statuses) => ({ ...statuses, [id]: status }));

  const isConfigured = (id: string) => {
    const saved = savedKeys[id];
    return saved !== undefined && saved !== "" && saved === draftKeys[id];
  };

  const editKey = (id: string, text: string) => {
    setDraftKeys((drafts) => ({ ...drafts, [id]: text }));
    setStatus(id, "idle");
  };

  const verifyAndSaveKey = async (entry: ProviderCatalogEntry) => {
    const key = (draftKeys[entry.id] ?? "").trim();
    if (key === "") return;
    setStatus(entry.id, "loading");
    setStoreFailure((failures) => without(failures, entry.id));
    if (!(await checkKey(entry, key))) {
      setStatus(entry.id, "invalid");
      return;
    }
    try {
      await saveKey(entry.id, key);
    } catch (failure) {
      // The key works but could not be stored (a locked or missing keyring): the draft stays.
      const text = failureText(failure, "Could not store the key.", key);
      console.error(`Could not store the key for ${entry.id}:`, text);
      setStoreFailure((failures) => ({ ...failures, [entry.id]: text }));
      setStatus(entry.id, "invalid");
      return;
    }
    setSavedKeys((keys) => ({ ...keys, [entry.id]: key }));
    setDraftKeys((drafts) => ({ ...drafts, [entry.id]: key }));
    setStatus(entry.id, "valid");
    setTimeout(() => setStatus(entry.id, "idle"), VALID_SHOWN_MS);
  };

  const saveCustomProvider = async () => {
    const name = customForm.name.trim();
    const baseUrl = customForm.baseUrl.trim();
    const key = customForm.key.trim();
    const helpUrl = customForm.helpUrl.trim();
    if (name === "" || baseUrl === "" || key === "") {
      setCustomError("Name, API base URL, and API key are required.");
      return;
    }
    setCustomBusy(true);
    setCustomError(null);
    try {
      await verifyOpenAiCompatible(baseUrl, key);
      const record: CustomProvider = {
        id: `${CUSTOM_PROVIDER_PREFIX}${crypto.randomUUID()}`,
        name,
        baseUrl: baseUrl.replace(/\/+$/, ""),
      };
      if (helpUrl !== "") record.apiKeyUrl = helpUrl;
      await saveKey(record.id, key);
      addProvider(record);
      setDraftKeys((drafts) => ({ ...drafts, [record.id]: key }));
      setSavedKeys((keys) => ({ ...keys, [record.id]: key }));
      setCustomForm(EMPTY_CUSTOM_PROVIDER_FORM);
      setCustomOpen(false);
      setOpenProviderId(record.id);
    } catch (failure) {
      const text = failureText(failure, "Could not verify this provider.", key);
      console.error("Could not add the custom provider:", text);
      setCustomError(text);
    } finally {
      setCustomBusy(false);
    }
  };

  const removeCustomProvider = async (entry: ProviderCatalogEntry) => {
    const yes = await ask(
      `Remove ${entry.name} and its configured models? Existing canvas nodes will keep their selection but cannot run.`,
      "Remove",
    );
    if (!yes) return;
    try {
      await saveKey(entry.id, "");
    } catch (failure) {
      console.error(`Could not delete the key of ${entry.id}:`, failure);
      return;
    }
    deleteModelsByProvider(entry.id);
    removeProvider(entry.id);
    setSavedKeys((keys) => without(keys, entry.id));
    setDraftKeys((drafts) => without(drafts, entry.id));
  };

  const openAddModelDialog = (entry: ProviderCatalogEntry) => {
    setAddModelFor((previous) => ({ entry, opening: (previous?.opening ?? 0) + 1 }));
    setAddModelOpen(true);
  };

  if (keysLoading) {
    return (
      <div className="flex h-40 items-center justify-center" data-testid="providers-loading">
        <LoaderCircleIcon className="size-6 animate-spin text-(--text-muted-1)" />
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-6" data-testid="providers-settings">
      <div>
        <h2 className="text-lg font-semibold">Cloud Providers</h2>
        <p className="text-sm text-(--text-muted-1)">Keys are saved in your OS keychain after verification.</p>
      </div>

      <Accordion type="single" collapsible value={openProviderId} onValueChange={setOpenProviderId}>
        {list.map((entry) => {
          const configured = isConfigured(entry.id);
          const status = keyStatus[entry.id] ?? "idle";
          const draft = draftKeys[entry.id] ?? "";
          const shown = shownKeys[entry.id] === true;
          const providerModels = models.filter((model) => model.provider === entry.id);
          const activeCount = providerModels.filter((model) => model.enabled === true).length;
          return (
            <AccordionItem key={entry.id} value={entry.id} data-provider={entry.id}>
              <AccordionTrigger className="items-center hover:no-underline">
                <span className="flex flex-1 items-center gap-3">
                  <span className="flex h-10 w-10 items-center justify-center rounded-lg border">
                    <ProviderIcon entry={entry} />
                  </span>
                  <span className="flex flex-col">
                    <span className="font-medium">{entry.name}</span>
                    <span className="text-xs text-(--text-muted-1)">
                      {configured ? `${activeCount} models active` : "Setup required"}
                    </span>
                  </span>
                  {configured && <img src={VERIFIED_BADGE} alt="Verified" width={20} height={20} className="ml-auto h-5 w-5" />}
                </span>
              </AccordionTrigger>
              <AccordionContent className="flex flex-col gap-3">
                <div className="flex items-center justify-between">
                  <Label htmlFor={`key-${entry.id}`}>Enter API Key</Label>
                  {entry.keyUrl && (
                    <a href={entry.keyUrl} target="_blank" rel="noreferrer" className="flex items-center gap-1 text-xs underline">
                      Get API Key
                      <ExternalLinkIcon className="size-3" />
                    </a>
                  )}
                </div>
                <div className="relative">
                  <Input
                    id={`key-${entry.id}`}
                    type={shown ? "text" : "password"}
                    placeholder={entry.placeholder}
                    value={draft}
                    onChange={(event) => editKey(entry.id, event.target.value)}
                    className="pr-10"
                  />
                  <button
                    type="button"
                    aria-label={shown ? "Hide key" : "Show key"}
                    className="absolute top-1/2 right-2 -translate-y-1/2 text-(--text-muted-1)"
                    onClick={() => setShownKeys((keys) => ({ ...keys, [entry.id]: !shown }))}
                  >
                    {shown ? <EyeOffIcon className="size-4" /> : <EyeIcon className="size-4" />}
                  </button>
                </div>
                {!configured ? (
                  <div className="flex items-center justify-between gap-2">
                    <span>
                      {status === "invalid" && (
                        <span className="flex items-center gap-1 text-xs text-red-500" role="alert">
                          <CircleXIcon className="size-4" />
                          {storeFailure[entry.id] ?? "Invalid key or endpoint"}
                        </span>
                      )}
                    </span>
                    <Button
                      size="sm"
                      variant="secondary"
                      disabled={draft === "" || status === "loading"}
                      onClick={() => void verifyAndSaveKey(entry)}
                    >
                      {status === "loading" && <LoaderCircleIcon className="animate-spin" />}
                      Verify & Save
                    </Button>
                  </div>
                ) : (
                  <section className="flex flex-col gap-3">
                    <div className="flex items-center justify-between">
                      <h3 className="text-sm font-semibold">Models</h3>
                      <div className="flex items-center gap-2">
                        {entry.custom && (
                          <Button size="sm" variant="ghost" className="text-red-500" onClick={() => void removeCustomProvider(entry)}>
                            <Trash2Icon />
                            Remove provider
                          </Button>
                        )}
                        <Button size="sm" variant="outline" onClick={() => openAddModelDialog(entry)}>
                          <PlusIcon />
                          Add model
                        </Button>
                      </div>
                    </div>
                    <div className="grid grid-cols-1 gap-2 md:grid-cols-2">
                      {providerModels.map((model) => (
                        <Card key={model.id} className="flex-row items-center gap-3 px-3 py-2" data-model={model.id}>
                          <div className="flex min-w-0 flex-1 flex-col">
                            <span className="truncate text-sm font-medium" title={model.name}>
                              {model.name}
                            </span>
                            <span className="truncate text-xs text-(--text-muted-1)" title={model.modelId || model.id}>
                              {model.modelId || model.id}
                            </span>
                          </div>
                          <Switch
                            checked={model.enabled}
                            aria-label={`Enable ${model.name}`}
                            onCheckedChange={() => updateModel(model.id, { enabled: !model.enabled })}
                          />
                          <Button size="sm" variant="outline" onClick={() => deleteModel(model.id)}>
                            Delete
                          </Button>
                        </Card>
                      ))}
                    </div>
                  </section>
                )}
              </AccordionContent>
            </AccordionItem>
          );
        })}
      </Accordion>

      <Button
        variant="outline"
        className="w-full border-dashed"
        onClick={() => {
          setCustomError(null);
          setCustomOpen(true);
        }}
      >
        <PlusIcon />
        Add custom OpenAI-compatible provider
      </Button>

      {addModelFor && (
        <AddModelDialog
          key={addModelFor.opening}
          entry={addModelFor.entry}
          savedKey={savedKeys[addModelFor.entry.id]}
          open={addModelOpen}
          onOpenChange={setAddModelOpen}
        />
      )}
      <CustomProviderDialog
        open={customOpen}
        onOpenChange={setCustomOpen}
        form={customForm}
        onFormChange={setCustomForm}
        error={customError}
        busy={customBusy}
        onSave={() => void saveCustomProvider()}
      />
      {confirmationDialog}

      <section className="flex flex-col gap-4 border-t pt-6">
        <h2 className="text-lg font-semibold">Local Providers</h2>
        <LocalModelServerPanel />
      </section>
    </div>
  );
}
