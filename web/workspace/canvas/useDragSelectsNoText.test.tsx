import { render } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { useDragSelectsNoText } from "./useDragSelectsNoText";

function Probe() {
  useDragSelectsNoText();
  return (
    <div>
      <div data-testid="handle" style={{ userSelect: "none" }}>
        <span data-testid="knob">knob</span>
      </div>
      <p data-testid="message">an answer</p>
      <div style={{ userSelect: "none" }}>
        <textarea data-testid="prompt" defaultValue="a prompt" />
      </div>
    </div>
  );
}

/** Whether a selection may begin after a press on `pressed`, as the drag goes on over `over`. */
function selectionBegins(pressed: Element, over: Element): boolean {
  pressed.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
  const begins = over.dispatchEvent(new Event("selectstart", { bubbles: true, cancelable: true }));
  pressed.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
  return begins;
}

describe("useDragSelectsNoText", () => {
  test("a drag from what cannot be selected begins no selection, wherever it goes; one from text or a text box does", () => {
    const view = render(<Probe />);
    const [handle, knob, message, prompt] = ["handle", "knob", "message", "prompt"].map((id) => view.getByTestId(id));
    expect(selectionBegins(handle, message)).toBe(false);
    expect(selectionBegins(knob, message)).toBe(false);
    expect(selectionBegins(message, message)).toBe(true);
    expect(selectionBegins(prompt, prompt)).toBe(true);
  });

  test("once the button is up, a selection from the keyboard begins as ever", () => {
    const view = render(<Probe />);
    view.getByTestId("handle").dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    view.getByTestId("handle").dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    expect(document.dispatchEvent(new Event("selectstart", { cancelable: true }))).toBe(true);
  });
});
