// The menu in a node's header: colour, duplicate and delete (behind a confirmation).
import { useState } from "react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "@/ui/dropdown-menu";
import { BinIcon, DotsSquareIcon, RingSpokesIcon } from "@/ui/icons";
import { portalEventGuard } from "@/ui/portal-event-guard";
import { cn } from "@/ui/utils";
import { removeNode, setNodeData, useDuplicateNode } from "./nodeActions";
import { DEFAULT_SWATCH, NODE_COLORS } from "./nodeHelpers";
import type { FrameKind } from "./registry";

/** Lives in the open menu only, so that closed nodes keep no subscription to the flow. */
function DuplicateMenuItem({ id, frame }: { id: string; frame: FrameKind }) {
  const duplicate = useDuplicateNode(id, frame.copyTitleBase);
  return (
    <DropdownMenuItem className="gap-2 cursor-pointer focus:bg-zinc-800 focus:text-white light:focus:text-(--text-main)" onSelect={duplicate}>
      <RingSpokesIcon className="w-4 h-4 light:ink" />
      {frame.duplicateLabel}
    </DropdownMenuItem>
  );
}

function DeleteNodeDialog({ id, title, frame, open, setOpen }: { id: string; title: string; frame: FrameKind; open: boolean; setOpen: (open: boolean) => void }) {
  const remove = () => {
    removeNode(id);
    setOpen(false);
  };
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent className="bg-(--dropdown-bg) border-zinc-800 text-zinc-100 sm:max-w-[425px]" {...portalEventGuard}>
        <DialogHeader>
          <DialogTitle>{frame.dialogTitle}</DialogTitle>
          <DialogDescription className="text-zinc-400">{typeof frame.dialogDescription === "function" ? frame.dialogDescription(title) : frame.dialogDescription}
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="ghost" className="text-zinc-400 hover:text-white light:hover:text-(--text-main)" onClick={() => setOpen(false)}>
            Cancel
          </Button>
          <Button variant="destructive" className="bg-red-900/50 hover:bg-red-900 text-red-200 border border-red-800 light:bg-red-50 light:hover:bg-red-100 light:text-red-700 light:border-red-300" onClick={remove}>
            Delete
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** The open menu's rows: built only while the menu is mounted, not on every closed node. */
function NodeMenuItems({ id, frame, onDelete }: { id: string; frame: FrameKind; onDelete: () => void }) {
  return (
    <>
      <DropdownMenuLabel className={frame.menuLabelClass}>Node Options</DropdownMenuLabel>
      <DropdownMenuSeparator className="bg-zinc-800" />
      <DropdownMenuSub>
        <DropdownMenuSubTrigger className={cn("gap-2 focus:bg-zinc-800 focus:text-white light:focus:text-(--text-main) light:data-[state=open]:text-(--text-main)", frame.colorTriggerClass)}>
          <RingSpokesIcon className="w-4 h-4 light:ink" />
          {frame.colorLabel}
        </DropdownMenuSubTrigger>
        <DropdownMenuSubContent className="bg-(--dropdown-bg) border-zinc-800 p-2 grid grid-cols-4 gap-2" {...portalEventGuard}>
          {NODE_COLORS.map((swatch) => (
            <button
              key={swatch.name}
              type="button"
              aria-label={swatch.name}
              title={frame.swatchTitles ? swatch.name : undefined}
              className="w-6 h-6 rounded-full border border-zinc-700 hover:scale-110 transition-transform"
              style={{ background: swatch.value || DEFAULT_SWATCH }}
              onClick={() => setNodeData(id, { color: swatch.value })}
            />
          ))}
        </DropdownMenuSubContent>
      </DropdownMenuSub>
      <DuplicateMenuItem id={id} frame={frame} />
      <DropdownMenuSeparator className="bg-zinc-800" />
      <DropdownMenuItem
        className="gap-2 text-red-400 focus:text-red-400 focus:bg-red-950/30 cursor-pointer light:text-red-600 light:focus:text-red-700 light:focus:bg-red-50"
        onSelect={onDelete}
      >
        <BinIcon className="w-4 h-4 light:[&_path]:stroke-red-600" />
        {frame.deleteLabel}
      </DropdownMenuItem>
    </>
  );
}

export function NodeMenu({ id, title, frame }: { id: string; title: string; frame: FrameKind }) {
  const [deleteOpen, setDeleteOpen] = useState(false);
  // Mounted from its first opening on, so that it always closes with its animation.
  const [deleteUsed, setDeleteUsed] = useState(false);
  const openDelete = () => {
    setDeleteUsed(true);
    setDeleteOpen(true);
  };
  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="icon" className="h-6 w-6 hover:bg-black/10 light:ink" aria-label="Node Options">
            <DotsSquareIcon className="w-6 h-6" />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="w-48 bg-(--dropdown-bg) border-zinc-800 text-zinc-200" {...portalEventGuard}>
          <NodeMenuItems id={id} frame={frame} onDelete={openDelete} />
        </DropdownMenuContent>
      </DropdownMenu>
      {deleteUsed && <DeleteNodeDialog id={id} title={title} frame={frame} open={deleteOpen} setOpen={setDeleteOpen} />}
    </>
  );
}
