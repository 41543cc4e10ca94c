import { useEffect } from "react";

/**
 * Whether a press on `target` may begin a text selection: in a text box, or where the nearest
 * `user-select` other than "auto" (on it or around it) is not "none".
 */
export function pressSelectsText(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("textarea, input, [contenteditable]:not([contenteditable='false'])")) return true;
  for (let element: Element | null = target; element; element = element.parentElement) {
    const style = getComputedStyle(element);
    const userSelect = style.getPropertyValue("user-select") || style.getPropertyValue("-webkit-user-select");
    if (userSelect && userSelect !== "auto") return userSelect !== "none";
  }
  return true;
}

/**
 * WebKit lets a press on text that cannot be selected (a node's handle, header or card) begin a
 * selection, which the drag then spreads over every selectable text it passes: wiring two nodes
 * selected the messages of both. While the button that pressed there is held, no selection
 * begins; a press in a text box or on a message selects as ever.
 */
export function useDragSelectsNoText(): void {
  useEffect(() => {
    let pressedOutsideText = false;
    const onPress = (event: MouseEvent) => {
      pressedOutsideText = !pressSelectsText(event.target);
    };
    const onRelease = () => {
      pressedOutsideText = false;
    };
    const onSelectStart = (event: Event) => {
      if (pressedOutsideText) event.preventDefault();
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("mouseup", onRelease, true);
    window.addEventListener("blur", onRelease);
    document.addEventListener("selectstart", onSelectStart, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("mouseup", onRelease, true);
      window.removeEventListener("blur", onRelease);
      document.removeEventListener("selectstart", onSelectStart, true);
    };
  }, []);
}
