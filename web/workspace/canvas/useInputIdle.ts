import { useEffect, useState } from "react";

/** What counts as the user being at the window: any pointer, wheel or key input. */
const INPUT_EVENTS = ["pointermove", "pointerdown", "wheel", "keydown"] as const;

/**
 * Whether `afterMs` milliseconds have passed without pointer, wheel or key input anywhere in the
 * window; the count starts when the component mounts. The view renders only when this changes,
 * not on each input.
 */
export function useInputIdle(afterMs: number): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    let timer = window.setTimeout(() => setIdle(true), afterMs);
    const wake = () => {
      window.clearTimeout(timer);
      setIdle(false);
      timer = window.setTimeout(() => setIdle(true), afterMs);
    };
    for (const type of INPUT_EVENTS) window.addEventListener(type, wake, { capture: true, passive: true });
    return () => {
      window.clearTimeout(timer);
      for (const type of INPUT_EVENTS) window.removeEventListener(type, wake, { capture: true });
    };
  }, [afterMs]);
  return idle;
}
