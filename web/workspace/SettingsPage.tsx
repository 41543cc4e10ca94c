/** Placeholder until the settings page lands. */
export function SettingsPage() {
  return <main data-page="settings">Settings</main>;
}
