// The lasting warning shown while some change is held only in memory because local storage
// refused it. It stays until every such value has been stored.
import { TriangleAlert } from "lucide-react";
import { canvasTitle, useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { useStorageWarningStore, type StorageSubject } from "@/storage/storage";

function subjectName(subject: StorageSubject, titleOf: (canvasId: string) => string): string {
  return "canvasId" in subject ? `“${titleOf(subject.canvasId)}”` : `the ${subject.store}`;
}

/** "a", "a and b", "a, b and c" */
function listNames(names: string[]): string {
  return names.length < 2 ? names.join("") : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export function StorageWarning() {
  const unsaved = useStorageWarningStore((state) => state.unsaved);
  const canvases = useWorkspaceStore((state) => state.canvases);
  if (unsaved.size === 0) return null;
  const names = [...new Set([...unsaved.values()].map(({ subject }) => subjectName(subject, (id) => canvasTitle(canvases, id))))];
  return (
    <div
      role="alert"
      data-slot="storage-warning"
      className="fixed bottom-4 left-1/2 z-[100] flex max-w-xl -translate-x-1/2 items-start gap-3 rounded-lg border border-yellow-500/60 bg-[var(--dropdown-bg,#1a1a1a)] px-4 py-3 text-sm text-[var(--text-main,#e4e4e7)] shadow-lg"
    >
      <TriangleAlert className="mt-0.5 size-4 shrink-0 text-yellow-500 light:text-amber-600" aria-hidden />
      <div>
        <p className="font-medium">Storage is full: changes to {listNames(names)} are not saved.</p>
        <p className="opacity-80">
          The last saved version is kept. Delete canvases or large files to free space; saving resumes with the next change.
        </p>
      </div>
    </div>
  );
}
