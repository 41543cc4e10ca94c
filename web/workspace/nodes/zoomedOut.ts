// Whether the canvas is zoomed out so far that a node's header controls and knobs are a few
// pixels across (the canvas view provides it). There a node draws its controls as plain shapes
// of the same size, without their menus and popovers: mounting those was about a quarter of the
// main thread's work to open a canvas of 300 text nodes in WebKitGTK.
import { createContext, useContext } from "react";

export const ZoomedOutContext = createContext(false);

export function useZoomedOut(): boolean {
  return useContext(ZoomedOutContext);
}
