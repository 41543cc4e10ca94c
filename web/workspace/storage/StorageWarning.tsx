// The lasting warning shown while some change is held only in memory because local storage
// refused it. It stays until every such value has been stored.
import { canvasTitle, useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { useStorageWarningStore, type StorageSubject } from "@/storage/storage";
import { LastingNotice } from "./LastingNotice";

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
    <LastingNotice slot="storage-warning" className="bottom-4 left-1/2 max-w-xl -translate-x-1/2">
      <div>
        <p className="font-medium">Storage is full: changes to {listNames(names)} are not saved.</p>
        <p className="opacity-80">
          The last saved version is kept. Delete canvases or large files to free space; saving resumes with the next change.
        </p>
      </div>
    </LastingNotice>
  );
}
