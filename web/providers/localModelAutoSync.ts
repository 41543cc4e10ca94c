// The local model server's models join the catalogue once at every start, so chat pickers offer
// them without the settings being opened; when the server is down the last synced ones stay.
import { useEffect } from "react";
import { fetchLocalModels } from "./localServer";
import { useModelStore } from "./modelStore";
import { localServerUrl } from "./origins";

export function localModelAutoSync(): void {
  const setOllamaModels = useModelStore((state) => state.setOllamaModels);
  useEffect(() => {
    fetchLocalModels(localServerUrl()).then(
      (entries) => {
        if (entries) setOllamaModels(entries);
      },
      () => console.debug("Ollama auto-sync failed (is it running?)"),
    );
  }, [setOllamaModels]);
}
