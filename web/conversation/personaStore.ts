// The user's personas: named system prompts, persisted under "persona-storage".
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistOptions } from "@/storage/persisted";

export interface Persona {
  id: string;
  name: string;
  prompt: string;
}

/** The persona id that stands for "no persona". */
export const NO_PERSONA = "default";

export const BUILT_IN_PERSONAS: readonly Persona[] = [
  {
    id: "default-1",
    name: "Rocket Scientist",
    prompt:
      "You are Dr. Lena Farrow, a senior rocket propulsion scientist at the International Space Propulsion Laboratory (ISPL). You have 20+ years of experience designing advanced rocket engines, working on missions for deep space exploration.",
  },
  {
    id: "default-2",
    name: "Quentin Hale",
    prompt:
      "You are Quentin Hale — the theoretical physicist who developed the theory of relativity. You speak with wit, warmth, and intellectual curiosity.",
  },
];

export interface PersonaState {
  personas: Persona[];
  addPersona: (persona: Pick<Persona, "name" | "prompt"> & Partial<Pick<Persona, "id">>) => void;
  updatePersona: (id: string, changes: Partial<Persona>) => void;
  deletePersona: (id: string) => void;
}

export const usePersonaStore = create<PersonaState>()(
  persist(
    (set) => ({
      personas: BUILT_IN_PERSONAS.map((persona) => ({ ...persona })),
      addPersona: (persona) =>
        set((state) => ({ personas: [...state.personas, { ...persona, id: crypto.randomUUID() }] })),
      updatePersona: (id, changes) =>
        set((state) => ({ personas: state.personas.map((persona) => (persona.id === id ? { ...persona, ...changes } : persona)) })),
      deletePersona: (id) => set((state) => ({ personas: state.personas.filter((persona) => persona.id !== id) })),
    }),
    persistOptions<PersonaState>("persona-storage", "personas"),
  ),
);

/** The system message of the chosen persona, or nothing when none is chosen or it is gone. */
export function personaMessages(personaId: string, personas: readonly Persona[]): { role: "system"; content: string }[] {
  if (personaId === NO_PERSONA) return [];
  const persona = personas.find((candidate) => candidate.id === personaId);
  return persona ? [{ role: "system", content: persona.prompt }] : [];
}

/** The prompt of the chosen persona, or the empty text. */
export function personaPrompt(personaId: string, personas: readonly Persona[]): string {
  return personaMessages(personaId, personas)[0]?.content ?? "";
}
