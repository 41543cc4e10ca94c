// Whether the canvas is zoomed out so far that a node's header controls and knobs are a few
// pixels across (the canvas view provides it). There a node draws its controls as plain shapes
// of the same size, without their menus and popovers: on a canvas of hundreds of nodes these
// were most of what a node cost to open.
import { createContext, useContext } from "react";

export const ZoomedOutContext = createContext(false);

export function useZoomedOut(): boolean {
  return useContext(ZoomedOutContext);
}
