import { useState } from "react";
import type { ProviderCatalogEntry } from "./catalog";

/** The provider's mark, or the first letter of its name when it has none or the mark fails. */
export function ProviderIcon({ entry }: { entry: ProviderCatalogEntry }) {
  const [failed, setFailed] = useState(false);
  if (entry.custom || !entry.icon || failed) {
    const letter = entry.name.trim().charAt(0).toUpperCase() || "?";
    return (
      <span aria-hidden="true" className="text-base font-bold">
        {letter}
      </span>
    );
  }
  return (
    <span className="flex h-6 w-6 items-center justify-center">
      <img src={entry.icon} alt={entry.name} className="max-h-6 max-w-6 object-contain" onError={() => setFailed(true)} />
    </span>
  );
}
