// The dialog that creates a persona or updates one.
import { useEffect, useState } from "react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { Textarea } from "@/ui/textarea";
import type { Persona } from "./personaStore";

export interface PersonaDialogProps {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  onSubmit: (persona: { name: string; prompt: string }) => void;
  initialData: Persona | null;
}

export function PersonaDialog({ isOpen, onOpenChange, onSubmit, initialData }: PersonaDialogProps) {
  const [name, setName] = useState("");
  const [prompt, setPrompt] = useState("");
  const updating = initialData !== null;

  // Each opening starts from the persona given; text typed earlier and not saved is dropped.
  useEffect(() => {
    if (!isOpen) return;
    setName(initialData?.name ?? "");
    setPrompt(initialData?.prompt ?? "");
  }, [isOpen, initialData]);

  const submit = () => {
    if (!name.trim() || !prompt.trim()) return;
    onSubmit({ name, prompt });
    onOpenChange(false);
  };

  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="bg-(--dropdown-bg) border-zinc-800 text-(--text-main) sm:max-w-[520px]">
        <DialogHeader>
          <DialogTitle>{updating ? "Update Persona" : "Create Persona"}</DialogTitle>
          <DialogDescription className="text-(--text-muted-1)">Create the details of your persona</DialogDescription>
        </DialogHeader>
        <div className="space-y-4">
          <div className="space-y-2">
            <Label htmlFor="persona-name">Name</Label>
            <Input id="persona-name" placeholder="e.g. Rocket Scientist" value={name} onChange={(event) => setName(event.target.value)} />
          </div>
          <div className="space-y-2">
            <Label htmlFor="persona-prompt">Prompt</Label>
            <Textarea
              id="persona-prompt"
              placeholder="You are Dr. Lena Farrow..."
              className="min-h-[150px] resize-none"
              value={prompt}
              onChange={(event) => setPrompt(event.target.value)}
            />
          </div>
        </div>
        <DialogFooter>
          <Button className="rounded-full px-6" onClick={submit}>
            {updating ? "Update" : "Create"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
