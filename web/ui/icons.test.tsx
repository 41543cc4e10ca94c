import { render } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import * as Icons from "./icons";

// [icon, width, height, the colours its paint uses]
const TABLE: Array<[keyof typeof Icons, number, number, string[]]> = [
  ["BackChevronIcon", 9, 18, ["white"]],
  ["SunDotsIcon", 18, 18, ["white"]],
  ["CrescentIcon", 18, 18, ["white"]],
  ["MagnifierIcon", 18, 18, ["white"]],
  ["HexagonCircleIcon", 18, 18, ["#CDD1D6"]],
  ["AccordionChevronIcon", 24, 24, ["#CDD1D6"]],
  ["UndoCircleIcon", 24, 24, ["#978D8C"]],
  ["RedoCircleIcon", 24, 24, ["#978D8C"]],
  ["MinusMarkIcon", 24, 24, ["white"]],
  ["PlusMarkIcon", 25, 24, ["white"]],
  ["FitCornersIcon", 24, 24, ["white"]],
  ["GearIcon", 24, 24, ["white"]],
  ["FourSquaresIcon", 24, 24, ["#CDD1D6"]],
  ["LeftChevronIcon", 24, 24, ["#CDD1D6"]],
  ["RightArrowIcon", 22, 22, ["#7F4CE9"]],
  ["GripDotsIcon", 20, 20, ["#8E63EC"]],
  ["BoltCircleIcon", 18, 18, ["#CDD1D6"]],
  ["DotsSquareIcon", 24, 24, ["#CDD1D6"]],
  ["DotsSquareWhiteIcon", 24, 24, ["white"]],
  ["RingSpokesIcon", 24, 24, ["#CDD1D6"]],
  ["BinIcon", 24, 24, ["#E77782"]],
  ["FilterLinesIcon", 18, 18, ["#CDD1D6"]],
  ["CalendarPageIcon", 20, 20, ["white"]],
  ["LinkedCirclesIcon", 20, 20, ["white"]],
  ["PaperPlaneIcon", 22, 22, ["#7A7CF3"]],
  ["LlamaLogoIcon", 100, 100, []],
];

describe("icons", () => {
  test("the table names all 26 icons", () => {
    expect(TABLE.map(([name]) => name).sort()).toEqual(Object.keys(Icons).sort());
  });

  test.each(TABLE)("%s: %d x %d, viewBox from the origin, fixed colours", (name, width, height, colours) => {
    const Icon = Icons[name];
    const { container } = render(<Icon />);
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("width")).toBe(String(width));
    expect(svg.getAttribute("height")).toBe(String(height));
    expect(svg.getAttribute("viewBox")).toBe(`0 0 ${width} ${height}`);
    expect(svg.getAttribute("fill")).toBe("none");
    expect(svg.getAttribute("xmlns")).toBe("http://www.w3.org/2000/svg");
    const paints = new Set<string>();
    for (const element of svg.querySelectorAll("*")) {
      for (const attribute of ["stroke", "fill"]) {
        const value = element.getAttribute(attribute);
        if (value && value !== "none" && !value.startsWith("url(")) paints.add(value);
      }
    }
    expect([...paints]).toEqual(colours);
    expect(svg.outerHTML).not.toContain("currentColor");
  });

  test("line icons stroke with round caps and joins", () => {
    const { container } = render(<Icons.UndoCircleIcon />);
    for (const path of container.querySelectorAll("path")) {
      expect(path.getAttribute("stroke-linecap")).toBe("round");
      expect(path.getAttribute("stroke-linejoin")).toBe("round");
      expect(path.getAttribute("stroke-width")).toBe("1.5");
    }
  });

  test("the caller's properties are set last", () => {
    const { container } = render(
      <Icons.GearIcon className="w-4 h-4" width={10} aria-label="Settings" data-testid="gear" style={{ opacity: 0.5 }} />,
    );
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("class")).toBe("w-4 h-4");
    expect(svg.getAttribute("width")).toBe("10");
    expect(svg.getAttribute("aria-label")).toBe("Settings");
    expect(svg.style.opacity).toBe("0.5");
  });

  test("LlamaLogoIcon: a circle filled with the 225 x 225 PNG through a pattern", () => {
    const { container } = render(
      <>
        <Icons.LlamaLogoIcon />
        <Icons.LlamaLogoIcon />
      </>,
    );
    const [first, second] = container.querySelectorAll("svg");
    expect(first.getAttribute("xmlns:xlink")).toBe("http://www.w3.org/1999/xlink");
    const rect = first.querySelector("rect")!;
    expect(rect.getAttribute("rx")).toBe("50");
    const pattern = first.querySelector("pattern")!;
    expect(rect.getAttribute("fill")).toBe(`url(#${pattern.id})`);
    expect(pattern.getAttribute("patternContentUnits")).toBe("objectBoundingBox");
    const image = first.querySelector("image")!;
    expect(image.getAttribute("width")).toBe("225");
    expect(image.getAttribute("preserveAspectRatio")).toBe("none");
    expect(image.getAttribute("xlink:href")).toMatch(/^data:image\/png;base64,/);
    expect(second.querySelector("pattern")!.id).not.toBe(pattern.id);
  });
});
