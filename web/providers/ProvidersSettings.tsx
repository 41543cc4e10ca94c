/** Placeholder for the Providers settings tab; the real tab replaces it whole. */
export function ProvidersSettings() {
  return (
    <div data-testid="providers-settings" className="text-base text-(--text-muted-1)">
      Providers
    </div>
  );
}
