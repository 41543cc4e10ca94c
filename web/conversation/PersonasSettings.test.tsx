import { beforeEach, describe, expect, it } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { BUILT_IN_PERSONAS, usePersonaStore } from "./personaStore";
import { PersonasSettings } from "./PersonasSettings";

function cardNames(): string[] {
  return screen.queryAllByTestId("persona-card").map((card) => card.querySelector("h3")?.textContent ?? "");
}

describe("PersonasSettings", () => {
  beforeEach(() => usePersonaStore.setState({ personas: BUILT_IN_PERSONAS.map((persona) => ({ ...persona })) }));

  it("creates a persona with the text as typed, and refuses a blank name silently", async () => {
    const user = userEvent.setup();
    render(<PersonasSettings />);
    expect(cardNames()).toEqual(["Rocket Scientist", "Quentin Hale"]);

    await user.click(screen.getByRole("button", { name: "Create Persona" }));
    await user.type(screen.getByPlaceholderText("e.g. Rocket Scientist"), "   ");
    await user.type(screen.getByPlaceholderText("You are Dr. Lena Farrow..."), "You are brief.");
    await user.click(screen.getByRole("button", { name: "Create" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(cardNames()).toHaveLength(2);

    await user.type(screen.getByPlaceholderText("e.g. Rocket Scientist"), "Poet ");
    await user.click(screen.getByRole("button", { name: "Create" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(usePersonaStore.getState().personas[2]).toMatchObject({ name: "   Poet ", prompt: "You are brief." });
  });

  it("updates a persona in place, and Create after an abandoned update starts empty", async () => {
    const user = userEvent.setup();
    render(<PersonasSettings />);
    const first = screen.getAllByTestId("persona-card")[0];
    await user.click(within(first).getByRole("button", { name: "Update" }));
    expect(screen.getByRole("heading", { name: "Update Persona" })).toBeInTheDocument();
    const name = screen.getByPlaceholderText("e.g. Rocket Scientist");
    expect(name).toHaveValue("Rocket Scientist");
    await user.clear(name);
    await user.type(name, "Engineer");
    await user.click(screen.getByRole("button", { name: "Update" }));
    expect(usePersonaStore.getState().personas[0]).toMatchObject({ id: "default-1", name: "Engineer" });

    await user.click(within(screen.getAllByTestId("persona-card")[1]).getByRole("button", { name: "Update" }));
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "Create Persona" }));
    expect(screen.getByRole("heading", { name: "Create Persona" })).toBeInTheDocument();
    expect(screen.getByPlaceholderText("e.g. Rocket Scientist")).toHaveValue("");
    expect(screen.getByPlaceholderText("You are Dr. Lena Farrow...")).toHaveValue("");
  });

  it("deletes at once, without asking", async () => {
    const user = userEvent.setup();
    render(<PersonasSettings />);
    await user.click(within(screen.getAllByTestId("persona-card")[0]).getByRole("button", { name: "Delete" }));
    expect(cardNames()).toEqual(["Quentin Hale"]);
  });
});
