import { render, screen } from "@testing-library/react";
import type { NodeProps } from "@xyflow/react";
import { describe, expect, it, vi } from "vitest";
import { NODE_ERROR_TEXT, withErrorBox } from "./NodeErrorBoundary";

const props = (id: string, data: Record<string, unknown>) => ({ id, data, type: "text", selected: false }) as unknown as NodeProps;

function Title({ data }: NodeProps) {
  return <p>{data.title as string}</p>;
}

describe("withErrorBox", () => {
  it("puts an error box in place of a node that cannot draw, and the node beside it still draws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const Boxed = withErrorBox(Title);
    const { rerender } = render(
      <>
        <Boxed {...props("bad", { title: { an: "object" } })} />
        <Boxed {...props("good", { title: "Plan" })} />
      </>,
    );
    expect(screen.getByRole("alert").textContent).toBe(NODE_ERROR_TEXT);
    expect(screen.getByText("Plan")).toBeInTheDocument();

    rerender(
      <>
        <Boxed {...props("bad", { title: "Mended" })} />
        <Boxed {...props("good", { title: "Plan" })} />
      </>,
    );
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Mended")).toBeInTheDocument();
    vi.restoreAllMocks();
  });
});
