// "Local Providers": whether the local model server answers, its installed models, pulling a
// model with live progress, deleting one, and the server's address.
import { useEffect, useRef, useState } from "react";
import { CircleCheckIcon, CircleStopIcon, LoaderCircleIcon, Trash2Icon } from "lucide-react";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { Card } from "@/ui/card";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "@/ui/dialog";
import { GearIcon, LlamaLogoIcon, MagnifierIcon } from "@/ui/icons";
import { Input } from "@/ui/input";
import { writeStorage } from "@/storage/storage";
import { fetchLocalModels, formatBytes, LINE_TOO_LONG, PullLineReader } from "./localServer";
import { useModelStore, type LocalModelInput } from "./modelStore";
import { LOCAL_SERVER_URL_KEY, localServerUrl } from "./origins";

const DOWNLOAD_PAGE = "https://ollama.com/download";
/** How long a finished pull shows "Completed" before the list is refreshed. */
const COMPLETED_SHOWN_MS = 1500;
/** How long a failed or cancelled pull shows its last status. */
const FAILED_SHOWN_MS = 3000;

export function LocalModelServerPanel() {
  const setOllamaModels = useModelStore((state) => state.setOllamaModels);
  const [serverUrl, setServerUrl] = useState(localServerUrl);
  const [configDialogOpen, setConfigDialogOpen] = useState(false);
  const [connected, setConnected] = useState(false);
  const [checking, setChecking] = useState(true);
  const [localModels, setLocalModels] = useState<LocalModelInput[]>([]);
  const [pullName, setPullName] = useState("");
  const [pulling, setPulling] = useState(false);
  const [pullStatus, setPullStatus] = useState("");
  const [pullPercent, setPullPercent] = useState(0);
  const [pullTotal, setPullTotal] = useState(0);
  const [pullCompleted, setPullCompleted] = useState(0);
  const abortHandle = useRef<AbortController | null>(null);

  const listLocalModels = async (baseUrl: string) => {
    try {
      const entries = await fetchLocalModels(baseUrl);
      if (!entries) return;
      setLocalModels(entries);
      setOllamaModels(entries);
    } catch (error) {
      console.error("Failed to fetch models", error);
    }
  };

  const checkLocalServer = async (baseUrl: string) => {
    setChecking(true);
    try {
      const response = await fetch(`${baseUrl}/api/tags`);
      setConnected(response.ok);
      if (response.ok) void listLocalModels(baseUrl);
    } catch {
      setConnected(false);
    }
    setChecking(false);
  };

  useEffect(() => {
    void checkLocalServer(localServerUrl());
    // One check per showing of the panel.
  }, []);

  const endPull = (delay: number, emptyName: boolean, refreshFrom?: string) => {
    setTimeout(() => {
      if (refreshFrom !== undefined) void listLocalModels(refreshFrom);
      setPulling(false);
      setPullStatus("");
      if (emptyName) setPullName("");
    }, delay);
  };

  const pullLocalModel = async () => {
    if (pullName.trim() === "") return;
    const baseUrl = serverUrl;
    const controller = new AbortController();
    abortHandle.current = controller;
    setPulling(true);
    setPullPercent(0);
    setPullTotal(0);
    setPullCompleted(0);
    setPullStatus("Initializing...");
    try {
      const response = await fetch(`${baseUrl}/api/pull`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name: pullName }),
        signal: controller.signal,
      });
      if (!response.body) throw new Error("ReadableStream not supported");
      if (!response.ok) throw new Error(`Ollama Error: ${response.statusText}`);
      const reader = response.body.getReader();
      const lines = new PullLineReader();
      let succeeded = false;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        for (const progress of lines.push(value)) {
          if (typeof progress.status === "string" && progress.status !== "") setPullStatus(progress.status);
          if (progress.total && progress.completed) {
            setPullTotal(progress.total);
            setPullCompleted(progress.completed);
            setPullPercent(Math.round((progress.completed / progress.total) * 100));
          }
          if (progress.status === "success") {
            succeeded = true;
            setPullStatus("Completed");
            setPullPercent(100);
            endPull(COMPLETED_SHOWN_MS, true, baseUrl);
          }
        }
        if (lines.overlong) {
          reader.cancel().catch(() => {});
          throw new Error(LINE_TOO_LONG);
        }
      }
      // No "success": the last status the server sent stays on screen for a while.
      if (!succeeded) endPull(FAILED_SHOWN_MS, false);
    } catch (error) {
      setPullStatus(controller.signal.aborted ? "Cancelled" : `Error: ${error instanceof Error ? error.message : String(error)}`);
      endPull(FAILED_SHOWN_MS, false);
    }
  };

  const stopPull = () => {
    if (!abortHandle.current) return;
    abortHandle.current.abort();
    setPullStatus("Cancelling...");
  };

  const deleteLocalModel = async (id: string) => {
    try {
      await fetch(`${serverUrl}/api/delete`, {
        method: "DELETE",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name: id }),
      });
    } catch (error) {
      console.error("Delete failed", error);
      return;
    }
    void listLocalModels(serverUrl);
  };

  const configurationDialog = (
    <Dialog open={configDialogOpen} onOpenChange={setConfigDialogOpen}>
      <DialogContent className="sm:max-w-[500px]">
        <DialogHeader>
          <DialogTitle>Configuration</DialogTitle>
        </DialogHeader>
        <Input
          aria-label="Server URL"
          value={serverUrl}
          onChange={(event) => {
            setServerUrl(event.target.value);
            writeStorage(LOCAL_SERVER_URL_KEY, event.target.value);
          }}
        />
        <Button
          className="w-full"
          onClick={() => {
            void checkLocalServer(serverUrl);
            setConfigDialogOpen(false);
          }}
        >
          Save & Retry
        </Button>
      </DialogContent>
    </Dialog>
  );

  if (!connected && !checking) {
    return (
      <Card className="items-center gap-4 p-6 text-center" data-testid="local-server-missing">
        <div className="relative">
          <LlamaLogoIcon className="h-[100px] w-[100px] opacity-50 grayscale" />
          <span className="absolute right-1 bottom-1 h-3 w-3 animate-pulse rounded-full bg-red-500" />
        </div>
        <h3 className="text-lg font-semibold">Ollama Not Detected</h3>
        <div className="flex items-center gap-2">
          <Button asChild className="rounded-full bg-white text-black hover:bg-white/90 light:bg-zinc-900 light:text-white light:hover:bg-zinc-900/90">
            <a href={DOWNLOAD_PAGE} target="_blank" rel="noreferrer">
              Install Ollama
            </a>
          </Button>
          <Button variant="outline" onClick={() => void checkLocalServer(serverUrl)}>
            Retry
          </Button>
          <Button variant="ghost" size="sm" onClick={() => setConfigDialogOpen(true)}>
            <GearIcon className="size-4 light:ink" />
            Settings
          </Button>
        </div>
        {configurationDialog}
      </Card>
    );
  }

  return (
    <Card className="gap-4 p-6" data-testid="local-server">
      <div className="flex items-center gap-3">
        <LlamaLogoIcon className="h-12 w-12" />
        <h3 className="text-lg font-semibold">Ollama</h3>
        <Badge variant="secondary" className="gap-1.5">
          <span className="relative flex h-2 w-2">
            <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-green-400 opacity-75" />
            <span className="relative inline-flex h-2 w-2 rounded-full bg-green-500" />
          </span>
          Running
        </Badge>
      </div>
      <p className="font-mono text-xs text-(--text-muted-1)" data-testid="local-server-summary">
        {localModels.length} Models Installed • {serverUrl}
      </p>

      {pulling ? (
        <div className="relative overflow-hidden rounded-md border p-3" data-testid="pull-progress">
          <div className="flex items-center gap-3">
            {pullPercent === 100 ? (
              <CircleCheckIcon className="size-5 text-green-500" data-testid="pull-done" />
            ) : (
              <LoaderCircleIcon className="size-5 animate-spin" />
            )}
            <div className="flex min-w-0 flex-1 flex-col">
              <span className="truncate text-sm font-medium">{pullName}</span>
              <span className="text-xs text-(--text-muted-1)" data-testid="pull-status">
                {pullStatus} {pullTotal > 0 && `• ${formatBytes(pullCompleted)} / ${formatBytes(pullTotal)}`}
              </span>
            </div>
            <Button variant="ghost" size="sm" onClick={stopPull}>
              <CircleStopIcon />
              Stop
            </Button>
          </div>
          <div
            className="absolute bottom-0 left-0 h-0.5 bg-green-500 transition-[width] duration-300"
            style={{ width: `${pullPercent}%` }}
            data-testid="pull-bar"
          />
        </div>
      ) : (
        <div className="relative flex items-center">
          <MagnifierIcon className="pointer-events-none absolute left-2 size-4 light:ink light:text-muted-foreground" />
          <Input
            className="pr-24 pl-8"
            placeholder="Pull model (e.g. llama3)"
            value={pullName}
            onChange={(event) => setPullName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") void pullLocalModel();
            }}
          />
          <Button size="sm" className="absolute right-1" disabled={pullName.trim() === ""} onClick={() => void pullLocalModel()}>
            Download
          </Button>
        </div>
      )}

      <div>
        <Button variant="outline" size="sm" onClick={() => setConfigDialogOpen(true)}>
          <GearIcon className="size-4 light:ink" />
          Configure
        </Button>
      </div>

      {localModels.length > 0 && (
        <div className="flex flex-col gap-2">
          <h4 className="text-sm font-semibold">Installed Models</h4>
          <div className="grid max-h-[200px] grid-cols-1 gap-2 overflow-y-auto sm:grid-cols-2">
            {localModels.map((model) => (
              <div key={model.id} className="group flex items-center justify-between rounded-md border p-2" data-local-model={model.id}>
                <div className="flex min-w-0 flex-col">
                  <span className="truncate text-sm">{model.name}</span>
                  <span className="truncate text-xs text-(--text-muted-1)">
                    Local • <span className="font-mono">{model.id}</span>
                  </span>
                </div>
                <Button
                  variant="ghost"
                  size="icon-sm"
                  title="Delete Model"
                  aria-label={`Delete ${model.name}`}
                  className="opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
                  onClick={() => void deleteLocalModel(model.id)}
                >
                  <Trash2Icon />
                </Button>
              </div>
            ))}
          </div>
        </div>
      )}
      {configurationDialog}
    </Card>
  );
}
