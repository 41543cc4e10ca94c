// The Prompts tab of the settings page: the persona cards and the dialog that edits them.
import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "@/ui/button";
import { Card, CardContent, CardFooter } from "@/ui/card";
import { PersonaDialog } from "./PersonaDialog";
import { usePersonaStore, type Persona } from "./personaStore";

export function PersonasSettings() {
  const personas = usePersonaStore((state) => state.personas);
  const addPersona = usePersonaStore((state) => state.addPersona);
  const updatePersona = usePersonaStore((state) => state.updatePersona);
  const deletePersona = usePersonaStore((state) => state.deletePersona);
  const [dialogOpen, setDialogOpen] = useState(false);
  // Kept when the dialog closes; each button sets it before opening.
  const [editing, setEditing] = useState<Persona | null>(null);

  const openFor = (persona: Persona | null) => {
    setEditing(persona);
    setDialogOpen(true);
  };

  const submit = (values: { name: string; prompt: string }) => {
    if (editing) updatePersona(editing.id, values);
    else addPersona(values);
  };

  return (
    <div data-testid="personas-settings" className="space-y-6">
      <div className="flex items-start justify-between">
        <div>
          <h2 className="text-2xl font-semibold text-(--text-main)">Your Personas</h2>
          <p className="text-base text-(--text-muted-1)">Manage custom system prompts</p>
        </div>
        <Button className="rounded-full gap-2" onClick={() => openFor(null)}>
          <Plus className="w-4 h-4" />
          Create Persona
        </Button>
      </div>
      <div className="grid grid-cols-1 md:grid-cols-2 lg:grid-cols-3 gap-4">
        {personas.map((persona) => (
          <Card key={persona.id} data-testid="persona-card" className="min-h-[200px] rounded-2xl bg-(--card-bg-prompt) border-0 p-4 gap-0 flex flex-col">
            <CardContent className="p-0 flex-1 min-w-0">
              <h3 className="text-lg font-semibold text-(--text-main) truncate">{persona.name}</h3>
              <p className="text-sm text-(--text-muted-1) mt-2 line-clamp-4">{persona.prompt}</p>
            </CardContent>
            <CardFooter className="p-0 pt-3 mt-3 border-t border-(--ws-border) gap-2">
              <Button size="sm" variant="secondary" className="rounded-full" onClick={() => openFor(persona)}>
                Update
              </Button>
              <Button size="sm" variant="secondary" className="rounded-full" onClick={() => deletePersona(persona.id)}>
                Delete
              </Button>
            </CardFooter>
          </Card>
        ))}
      </div>
      <PersonaDialog isOpen={dialogOpen} onOpenChange={setDialogOpen} onSubmit={submit} initialData={editing} />
    </div>
  );
}
