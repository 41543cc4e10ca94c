// The lasting notice over a canvas whose stored entry held something the view cannot draw: how
// many nodes are not shown, or that the whole entry could not be read and waits for the user.
import { Button } from "@/ui/button";
import { LastingNotice } from "@/workspace/storage/LastingNotice";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { exportUnreadable } from "./exportCanvas";

/** "1 node of this canvas could not be shown." and so on. */
export function unshownText(count: number): string {
  return `${count} ${count === 1 ? "node" : "nodes"} of this canvas could not be shown.`;
}

export const UNREADABLE_TEXT = "The stored data of this canvas could not be read, so it opened without it.";

export function StoredCanvasNotice() {
  const unshownCount = useCanvasFlowStore((state) => state.unshown.nodes.length);
  const unreadable = useCanvasFlowStore((state) => state.unreadable);
  const discardUnreadable = useCanvasFlowStore((state) => state.discardUnreadable);
  if (unshownCount === 0 && !unreadable) return null;
  return (
    <LastingNotice slot="stored-canvas-notice" className="top-28 left-[72px] max-w-sm">
      <div className="flex flex-col gap-2">
        {unshownCount > 0 && (
          <div>
            <p className="font-medium">{unshownText(unshownCount)}</p>
            <p className="opacity-80">
              {unshownCount === 1 ? "It is" : "They are"} kept as stored and saved with the canvas, but left out of its exports.
            </p>
          </div>
        )}
        {unreadable && (
          <div>
            <p className="font-medium">{UNREADABLE_TEXT}</p>
            <p className="opacity-80">
              {unreadable.keptAside
                ? "The unreadable text is kept aside: export it to a file, or discard it."
                : "Storage has no room to keep the unreadable text aside: nothing of this canvas is saved until you export or discard it."}
            </p>
            <div className="mt-2 flex gap-2">
              <Button size="sm" variant="outline" onClick={() => void exportUnreadable()}>
                Export unreadable data
              </Button>
              <Button size="sm" variant="ghost" onClick={discardUnreadable}>
                Discard it
              </Button>
            </div>
          </div>
        )}
      </div>
    </LastingNotice>
  );
}
