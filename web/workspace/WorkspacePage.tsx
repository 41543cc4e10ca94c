/** Placeholder until the home page lands. */
export function WorkspacePage() {
  return <main data-page="home">Zirvanta</main>;
}
