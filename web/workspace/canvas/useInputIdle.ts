import { useEffect, useState } from "react";

/** What counts as the user being at the window: any pointer, wheel or key input. */
const INPUT_EVENTS = ["pointermove", "pointerdown", "wheel", "keydown"] as const;

/**
 * Whether `afterMs` milliseconds have passed without pointer, wheel or key input anywhere in the
 * window; the count starts when the component mounts. The view renders only when this changes,
 * not on each input, and an input only notes its time: pointer moves come on every frame of a drag.
 */
export function useInputIdle(afterMs: number): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    let lastInput = Date.now();
    let idleNow = false;
    const check = () => {
      const left = lastInput + afterMs - Date.now();
      if (left > 0) {
        timer = window.setTimeout(check, left);
      } else {
        idleNow = true;
        setIdle(true);
      }
    };
    let timer = window.setTimeout(check, afterMs);
    const wake = () => {
      lastInput = Date.now();
      if (!idleNow) return;
      idleNow = false;
      setIdle(false);
      timer = window.setTimeout(check, afterMs);
    };
    for (const type of INPUT_EVENTS) window.addEventListener(type, wake, { capture: true, passive: true });
    return () => {
      window.clearTimeout(timer);
      for (const type of INPUT_EVENTS) window.removeEventListener(type, wake, { capture: true });
    };
  }, [afterMs]);
  return idle;
}
