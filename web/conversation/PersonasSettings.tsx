/** Placeholder for the Prompts settings tab; the real tab replaces it whole. */
export function PersonasSettings() {
  return (
    <div data-testid="personas-settings" className="text-base text-(--text-muted-1)">
      Prompts
    </div>
  );
}
