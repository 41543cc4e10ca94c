/** Placeholder until the canvas lands. */
export function CanvasRoute() {
  return <main data-page="canvas">Canvas</main>;
}
