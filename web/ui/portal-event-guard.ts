import type { SyntheticEvent } from "react";

const stop = (event: SyntheticEvent) => event.stopPropagation();

/**
 * Spread on content drawn in a portal: React passes its events up the component tree, so a
 * click in a menu would otherwise also reach the component or the pane behind it.
 */
export const portalEventGuard = {
  onClick: stop,
  onDoubleClick: stop,
  onPointerDown: stop,
  onMouseDown: stop,
  onContextMenu: stop,
  onKeyDown: stop,
};
