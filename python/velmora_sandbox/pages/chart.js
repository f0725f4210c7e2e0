"use strict";
// What the pages' charts share: SVG elements, scales with round ticks, amounts as the sandbox
// writes them, and the tooltip that a hovered mark shows.
const SVG = "http://www.w3.org/2000/svg";
const COLOURS = { goal: "#2ca02c", loss: "#d62728", misses: "#9467bd", start: "#888", expected: "#000",
                  band: "#ff7f0e", line: "#1f77b4", estimate: "#000" };

function svgElement(name, attributes, parent) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes || {})) element.setAttribute(key, value);
  if (parent) parent.appendChild(element);
  return element;
}

function amount(value) {
  return Number(value).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

function chanceText(share) {
  // A share from 0 to 1 as the sandbox shows a chance: two decimals, or three significant digits
  // where two decimals would show a chance that is there as 0.00%.
  if (share > 0 && share < 0.00005) return (100 * share).toPrecision(3) + "%";
  return (100 * share).toFixed(2) + "%";
}

// Round ticks inside [low, high], or with `cover` from at or below low to at or above high, so
// that an axis made from them holds every value.
function roundTicks(low, high, count, cover) {
  if (!(high > low)) { high = low + 1; }
  const rough = (high - low) / count;
  const power = Math.pow(10, Math.floor(Math.log10(rough)));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough);
  const first = cover ? Math.floor(low / step) : Math.ceil(low / step);
  const last = cover ? Math.ceil(high / step - 1e-9) : Math.floor(high / step + 1e-9);
  const ticks = [];
  for (let k = first; k <= last; k++) ticks.push(Number((k * step).toPrecision(12)));
  return ticks;
}

function scale(domainLow, domainHigh, rangeLow, rangeHigh) {
  const span = domainHigh - domainLow || 1;
  return (value) => rangeLow + ((value - domainLow) / span) * (rangeHigh - rangeLow);
}

// A frame of two axes inside an SVG of `width` by `height`: returns the plot's scales.
function frame(svg, { width, height, x, y, xLabel, yLabel, xTicks, yTicks, yText }) {
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  const left = 64, right = 16, top = 12, bottom = 40;
  const sx = scale(x[0], x[1], left, width - right);
  const sy = scale(y[0], y[1], height - bottom, top);
  for (const t of yTicks) {
    svgElement("line", { class: "grid", x1: left, x2: width - right, y1: sy(t), y2: sy(t) }, svg);
    svgElement("text", { x: left - 6, y: sy(t) + 4, "text-anchor": "end" }, svg).textContent = yText(t);
  }
  for (const t of xTicks.ticks) {
    svgElement("line", { class: "axis", x1: sx(t), x2: sx(t), y1: height - bottom, y2: height - bottom + 4 }, svg);
    svgElement("text", { x: sx(t), y: height - bottom + 16, "text-anchor": "middle" }, svg).textContent = xTicks.text(t);
  }
  svgElement("line", { class: "axis", x1: left, x2: width - right, y1: height - bottom, y2: height - bottom }, svg);
  svgElement("line", { class: "axis", x1: left, x2: left, y1: top, y2: height - bottom }, svg);
  svgElement("text", { x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle" }, svg).textContent = xLabel;
  svgElement("text", { x: 12, y: (top + height - bottom) / 2, "text-anchor": "middle",
                       transform: `rotate(-90 12 ${(top + height - bottom) / 2})` }, svg).textContent = yLabel;
  return { sx, sy, left, right: width - right, top, bottom: height - bottom };
}

// The tooltip beside the pointer, on the side of it with more room.
function showTip(text, event) {
  const tip = document.getElementById("tip");
  tip.textContent = text;
  tip.hidden = false;
  const right = event.clientX > window.innerWidth / 2;
  tip.style.left = right ? "" : event.clientX + 14 + "px";
  tip.style.right = right ? window.innerWidth - event.clientX + 14 + "px" : "";
  tip.style.top = event.clientY + 10 + "px";
}

// Shows `text` beside the pointer while it is over `element`; the text is also the element's title.
function hoverable(element, text) {
  element.classList.add("hit");
  svgElement("title", {}, element).textContent = text;
  const tip = document.getElementById("tip");
  element.addEventListener("mousemove", (event) => showTip(text, event));
  element.addEventListener("mouseleave", () => { tip.hidden = true; });
}

function legend(element, entries) {
  element.textContent = "";
  for (const [colour, text] of entries) {
    const item = document.createElement("span");
    const swatch = document.createElement("i");
    swatch.style.background = colour;
    item.appendChild(swatch);
    item.appendChild(document.createTextNode(text));
    element.appendChild(item);
  }
}
