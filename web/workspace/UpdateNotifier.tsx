// The update check 3 seconds after start, and the offer to install. Renders nothing.
import { useEffect } from "react";
import { toast } from "sonner";
import { check, type Update } from "@/bridge/updater";

export const UPDATE_CHECK_DELAY_MS = 3000;
export const UPDATE_TOAST_ID = "update-toast";

export async function installUpdate(update: Update): Promise<void> {
  toast.loading(
    "Downloading and installing update... This may take a moment depending on your internet connection.",
    { id: UPDATE_TOAST_ID },
  );
  try {
    await update.downloadAndInstall(() => {});
    toast.success("Update installed! Please completely close and restart the app to apply.", {
      id: UPDATE_TOAST_ID,
      duration: Infinity,
    });
  } catch (error) {
    console.error("Failed to install update:", error);
    toast.error("Failed to install update. Please try again later.", { id: UPDATE_TOAST_ID, duration: 4000 });
  }
}

export async function checkForUpdate(): Promise<void> {
  try {
    const update = await check();
    if (!update) return;
    console.info(`Found update ${update.version} with notes ${update.body}`);
    toast.info(`Update available: ${update.version}`, {
      description: update.body || "A new version of Zirvant AI is available.",
      duration: Infinity,
      action: { label: "Install Now", onClick: () => void installUpdate(update) },
      cancel: { label: "Later", onClick: () => console.info("Update postponed") },
    });
  } catch (error) {
    console.error("Failed to check for updates:", error);
  }
}

export function UpdateNotifier() {
  useEffect(() => {
    const timer = window.setTimeout(() => void checkForUpdate(), UPDATE_CHECK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);
  return null;
}
