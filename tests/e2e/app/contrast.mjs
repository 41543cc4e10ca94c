// Contrast as the page draws it: a text's colour, or an icon's ink, against what lies beneath it
// at its centre (the elements under that point, their colours and gradients composited in
// paint order, their opacity included), as the WCAG contrast ratio.

/**
 * Runs in the page. `targets` is a list of [selector, kind] (a CSS selector, or XPath when it
 * begins with "/"); kind "text" measures the text colour of the matches that hold text of their
 * own, "icon" the ink of an SVG's shapes or of an image's opaque pixels, "edge" a line's stroke,
 * "outline" where a card ends against what lies around it. Each selector answers the
 * lowest ratio over its visible matches (null when none is visible), with the colours of that
 * lowest one; `sweep` instead measures every visible text and icon of the page and answers those
 * under the bar.
 */
export function measureInPage(targets, sweep) {
  const paint = document.createElement("canvas");
  paint.width = paint.height = 64;
  const ctx = paint.getContext("2d", { willReadFrequently: true });

  /** Any CSS colour as [r, g, b, a] in sRGB, 0–255 and 0–1, as the canvas draws it. */
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "#000";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = (top, bottom) => {
    const a = top[3] + bottom[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a).concat(a);
  };
  const luminance = ([r, g, b]) => {
    const lin = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const hex = (c) => "#" + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, "0")).join("") + (c[3] < 0.999 ? `/${c[3].toFixed(2)}` : "");

  const opacityOf = (element) => {
    let opacity = 1;
    for (let e = element; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    return opacity;
  };

  /** Splits a CSS list at its top-level commas. */
  const split = (text) => {
    const parts = [];
    let depth = 0;
    let start = 0;
    for (let i = 0; i < text.length; i++) {
      if (text[i] === "(") depth++;
      else if (text[i] === ")") depth--;
      else if (text[i] === "," && depth === 0) {
        parts.push(text.slice(start, i).trim());
        start = i + 1;
      }
    }
    parts.push(text.slice(start).trim());
    return parts;
  };
  const SIDES = { top: 0, right: 90, bottom: 180, left: 270 };

  /** The colour of the element's linear gradient at the point (x, y), or null. */
  const gradientAt = (element, image, x, y) => {
    const match = /^(repeating-)?linear-gradient\((.*)\)$/.exec(image.trim());
    if (!match) return null;
    const parts = split(match[2]);
    let angle = 180;
    if (/^(-?[\d.]+deg|to |in )/.test(parts[0])) {
      const head = parts.shift();
      const degrees = /(-?[\d.]+)deg/.exec(head);
      if (degrees) angle = Number(degrees[1]);
      else {
        const sides = [...head.matchAll(/\b(top|right|bottom|left)\b/g)].map((m) => m[1]);
        if (sides.length === 1) angle = SIDES[sides[0]];
        else if (sides.length === 2) angle = (SIDES[sides[0]] + SIDES[sides[1]]) / 2 + (sides.includes("top") && sides.includes("left") ? 180 : 0);
      }
    }
    const box = element.getBoundingClientRect();
    const rad = (angle * Math.PI) / 180;
    const length = Math.abs(box.width * Math.sin(rad)) + Math.abs(box.height * Math.cos(rad));
    const t = ((x - box.left - box.width / 2) * Math.sin(rad) - (y - box.top - box.height / 2) * Math.cos(rad)) / length + 0.5;
    const stops = parts.map((part) => {
      const stop = /^(.*?\)|#[0-9a-f]+|[a-z]+)\s*(.*)$/i.exec(part);
      const position = stop[2] ? stop[2].split(/\s+/)[0] : "";
      const at = position.endsWith("%") ? parseFloat(position) / 100 : position.endsWith("px") ? parseFloat(position) / length : null;
      return { colour: rgba(stop[1]), at };
    });
    stops.forEach((stop, i) => {
      if (stop.at === null) stop.at = stops.length === 1 ? 0 : i / (stops.length - 1);
    });
    if (t <= stops[0].at) return stops[0].colour;
    for (let i = 1; i < stops.length; i++) {
      if (t <= stops[i].at) {
        const f = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at || 1);
        return [0, 1, 2, 3].map((k) => stops[i - 1].colour[k] + (stops[i].colour[k] - stops[i - 1].colour[k]) * f);
      }
    }
    return stops[stops.length - 1].colour;
  };

  /**
   * A point on a drawn line, halfway along it, in the window. WebKit's screen matrix leaves out
   * the CSS transform of a flow's viewport, so inside one the point goes through its pan and zoom.
   */
  const midpoint = (shape) => {
    const point = shape.getPointAtLength(shape.getTotalLength() / 2);
    const viewport = shape.closest(".react-flow__viewport");
    if (!viewport) return point.matrixTransform(shape.getScreenCTM());
    const origin = viewport.parentElement.getBoundingClientRect();
    const { x, y } = new DOMMatrix(getComputedStyle(viewport).transform).transformPoint(point);
    return { x: origin.left + x, y: origin.top + y };
  };

  /** What lies beneath `element` at its centre (or at `at`), composited over the window's white. */
  const backdrop = (element, at) => {
    const box = element.getBoundingClientRect();
    const { x, y } = at ?? { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    const stack = document.elementsFromPoint(x, y);
    const index = stack.indexOf(element);
    const below = index < 0 ? [] : stack.slice(index);
    // What lets the pointer through is missing from the stack: its ancestors then stand in.
    if (index < 0) for (let e = element; e; e = e.parentElement) below.push(e);
    const layers = below.filter((e) => e instanceof HTMLElement || e instanceof SVGSVGElement);
    let colour = [255, 255, 255, 1];
    for (const layer of layers.reverse()) {
      const style = getComputedStyle(layer);
      const opacity = opacityOf(layer);
      for (const image of split(style.backgroundImage).reverse()) {
        if (image === "none") continue;
        const shade = gradientAt(layer, image, x, y);
        if (shade) colour = over([...shade.slice(0, 3), shade[3] * opacity], colour);
      }
      const fill = rgba(style.backgroundColor);
      if (fill[3] > 0) colour = over([...fill.slice(0, 3), fill[3] * opacity], colour);
    }
    return colour;
  };

  /** The ink of an icon: each shape's stroke, else its fill; an image's opaque pixels. */
  const inks = (element) => {
    if (element instanceof HTMLImageElement) {
      ctx.clearRect(0, 0, 64, 64);
      ctx.drawImage(element, 0, 0, 64, 64);
      const data = ctx.getImageData(0, 0, 64, 64).data;
      const sum = [0, 0, 0];
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] < 128) continue;
        for (let k = 0; k < 3; k++) sum[k] += data[i + k];
        count++;
      }
      if (count === 0) return [];
      // The canvas draws the image without its CSS filter; an inversion is applied here.
      const invert = /invert\(([\d.]+)(%?)\)/.exec(getComputedStyle(element).filter);
      const amount = invert ? Number(invert[1]) / (invert[2] ? 100 : 1) : 0;
      return [[...sum.map((v) => v / count).map((v) => v + (255 - 2 * v) * amount), 1]];
    }
    const colours = [];
    for (const shape of element.querySelectorAll("path, circle, rect, line, polyline, polygon, ellipse")) {
      const style = getComputedStyle(shape);
      const paintOf = (value) => (value === "currentcolor" || value === "currentColor" ? style.color : value);
      const stroke = paintOf(style.stroke);
      const fill = paintOf(style.fill);
      const ink = stroke !== "none" && parseFloat(style.strokeWidth) > 0 && !stroke.startsWith("url") ? stroke : fill !== "none" && !fill.startsWith("url") ? fill : null;
      if (ink) colours.push(rgba(ink));
    }
    return colours;
  };

  // A disabled control is not held to the bar.
  const visible = (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return box.width > 0 && box.height > 0 && style.visibility === "visible" && opacityOf(element) > 0.02 && !element.closest(":disabled, [aria-disabled=true], [data-disabled]");
  };
  const ownText = (element) => element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  /** A CSS selector, or an XPath expression when it begins with "/". */
  const find = (selector) => {
    if (!selector.startsWith("/")) return [...document.querySelectorAll(selector)];
    const found = document.evaluate(selector, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    return Array.from({ length: found.snapshotLength }, (_, i) => found.snapshotItem(i));
  };

  /**
   * Kind "outline": where a card ends, its border over its own fill (or the fill alone), against
   * the canvas just outside it, at points along its left and top sides where nothing else (a
   * panel, another node, an edge, a handle) lies over the canvas; null when there is no such point.
   */
  const outline = (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    const opacity = opacityOf(element);
    const fill = rgba(style.backgroundColor);
    const border = parseFloat(style.borderLeftWidth) > 0 ? rgba(style.borderLeftColor) : [0, 0, 0, 0];
    const points = [0.15, 0.3, 0.7, 0.85].flatMap((f) => [
      { x: box.left - 3, y: box.top + box.height * f },
      { x: box.left + box.width * f, y: box.top - 3 },
    ]);
    let worst = null;
    for (const at of points) {
      const [top] = document.elementsFromPoint(at.x, at.y);
      const onCanvas = top?.closest(".react-flow") && !top.closest(".react-flow__panel, .react-flow__node, .react-flow__edge, .react-flow__handle");
      if (!onCanvas) continue;
      const under = backdrop(top, at);
      const edge = over([...border.slice(0, 3), border[3] * opacity], over([...fill.slice(0, 3), fill[3] * opacity], under));
      const value = Math.round(ratio(edge, under) * 100) / 100;
      if (!worst || value < worst.ratio) worst = { ratio: value, fg: hex(edge), bg: hex(under) };
    }
    return worst;
  };

  // Kind "edge": a line's stroke against what lies under its midpoint.
  const measure = (element, kind) => {
    element.scrollIntoView({ block: "nearest", inline: "nearest" });
    if (kind === "outline") return outline(element);
    const under = backdrop(element, kind === "edge" ? midpoint(element) : undefined);
    const opacity = opacityOf(element);
    const style = getComputedStyle(element);
    const colours =
      kind === "text" ? [rgba(style.color)] : kind === "edge" ? [rgba(style.stroke).map((v, i) => (i === 3 ? v * Number(style.strokeOpacity) : v))] : inks(element);
    if (colours.length === 0) return null;
    let worst = null;
    for (const colour of colours) {
      const ink = over([...colour.slice(0, 3), colour[3] * opacity], under);
      const value = ratio(ink, under);
      if (!worst || value < worst.ratio) worst = { ratio: Math.round(value * 100) / 100, fg: hex(colour), bg: hex(under) };
    }
    return worst;
  };

  const describe = (element) => {
    const parts = [];
    for (let e = element; e && e !== document.body && parts.length < 4; e = e.parentElement) {
      const label = e.getAttribute("aria-label") || e.getAttribute("data-slot") || e.getAttribute("data-testid");
      parts.unshift(e.tagName.toLowerCase() + (label ? `[${label}]` : ""));
    }
    const text = element instanceof SVGElement ? "" : ` "${element.textContent.trim().slice(0, 30)}"`;
    return parts.join(">") + text;
  };

  // The file drop zone's dashed outline is its border, drawn as SVG: like a CSS border, it is
  // not held to the bar of an icon.
  const drawnBorder = (element) => element.matches('[data-testid="file-drop-outline"]');

  const run = () => {
    if (sweep) {
      const found = [];
      for (const element of document.body.querySelectorAll("*")) {
        if (!visible(element)) continue;
        let kind = null;
        if ((element instanceof SVGSVGElement && !drawnBorder(element)) || (element instanceof HTMLImageElement && element.width <= 48)) kind = "icon";
        else if (ownText(element)) kind = "text";
        if (!kind) continue;
        const result = measure(element, kind);
        if (result && result.ratio < (kind === "text" ? 4.5 : 3)) found.push({ kind, what: describe(element), ...result });
      }
      return found;
    }
    return targets.map(([selector, kind]) => {
      let worst = null;
      for (const element of find(selector)) {
        if (!visible(element) || (kind === "text" && !ownText(element)) || (kind === "icon" && drawnBorder(element))) continue;
        const result = measure(element, kind);
        if (result && (!worst || result.ratio < worst.ratio)) worst = result;
      }
      return worst;
    });
  };

  // Every layer takes part in the hit test while measuring, so that what lets the pointer
  // through (a flow's background, a page under a modal) is found under a point too.
  const everyLayer = document.createElement("style");
  everyLayer.textContent = "* { pointer-events: auto !important; }";
  document.head.append(everyLayer);
  try {
    return run();
  } finally {
    everyLayer.remove();
  }
}
