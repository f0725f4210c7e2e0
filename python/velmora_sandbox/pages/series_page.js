"use strict";
// The series' chart: the bankroll's path inside its exact band; the pointer picks the chase.
const series = JSON.parse(document.getElementById("series-data").textContent);

function bandAt(chases) {
  // The band at the nearest number of chases it was worked out for.
  let best = series.bands[0];
  for (const band of series.bands) if (Math.abs(band[0] - chases) < Math.abs(best[0] - chases)) best = band;
  return best;
}

function drawSeries() {
  const svg = document.getElementById("series-chart");
  const path = series.path, bands = series.bands;
  const last = path[path.length - 1][0];
  const values = [...path.map((p) => p[1]), ...bands.flatMap((b) => [b[1], b[2]]), series.balance];
  if (!series.reset) values.push(series.max_loss);
  const low = Math.min(...values), high = Math.max(...values);
  const pad = (high - low) * 0.04 || 1;
  const yTicks = roundTicks(low - pad, high + pad, 6, true);
  const f = frame(svg, { width: 760, height: 360, x: [0, Math.max(1, last)], y: [yTicks[0], yTicks[yTicks.length - 1]],
                         xLabel: "chases played", yLabel: `bankroll (${series.currency})`,
                         xTicks: { ticks: roundTicks(0, Math.max(1, last), 8).filter((t) => Number.isInteger(t)),
                                   text: (t) => t.toLocaleString("en-US") }, yTicks, yText: amount });
  const upper = bands.map((b) => `${f.sx(b[0])},${f.sy(b[2])}`);
  const lower = bands.slice().reverse().map((b) => `${f.sx(b[0])},${f.sy(b[1])}`);
  svgElement("polygon", { points: [...upper, ...lower].join(" "), fill: COLOURS.band, "fill-opacity": 0.2, id: "band" }, svg);
  svgElement("polyline", { points: bands.map((b) => `${f.sx(b[0])},${f.sy(b[3])}`).join(" "), fill: "none",
                           stroke: COLOURS.band, "stroke-dasharray": "6 3" }, svg);
  const flat = [[series.balance, COLOURS.start, `start ${amount(series.balance)}`]];
  if (!series.reset) flat.push([series.max_loss, COLOURS.loss, `below ${amount(series.max_loss)} (the max loss) the series stops`]);
  for (const [at, colour] of flat) {
    svgElement("line", { x1: f.left, x2: f.right, y1: f.sy(at), y2: f.sy(at), stroke: colour, "stroke-dasharray": "2 3" }, svg);
  }
  svgElement("polyline", { points: path.map((p) => `${f.sx(p[0])},${f.sy(p[1])}`).join(" "), fill: "none",
                           stroke: COLOURS.line, "stroke-width": 1.3, id: "bankroll" }, svg);
  const marker = svgElement("circle", { r: 4, fill: COLOURS.line, visibility: "hidden", id: "marker" }, svg);
  const cover = svgElement("rect", { x: f.left, y: f.top, width: f.right - f.left, height: f.bottom - f.top,
                                     fill: "transparent", id: "series-cover" }, svg);
  const tip = document.getElementById("tip");
  cover.addEventListener("mousemove", (event) => {
    const box = svg.getBoundingClientRect();
    const x = ((event.clientX - box.left) / box.width) * 760;
    const chases = ((x - f.left) / (f.right - f.left)) * Math.max(1, last);
    let index = 0;
    for (let i = 0; i < path.length; i++) if (Math.abs(path[i][0] - chases) < Math.abs(path[index][0] - chases)) index = i;
    const [played, held] = path[index];
    const band = bandAt(played);
    const verdict = series.verdicts[index];
    const text = `after ${played.toLocaleString("en-US")} chases${verdict ? ` (the last: ${verdict})` : ""}: bankroll ${amount(held)}; ` +
      `exact 95% band after ${band[0].toLocaleString("en-US")}: ${amount(band[1])} to ${amount(band[2])}, expected ${amount(band[3])}`;
    marker.setAttribute("cx", f.sx(played));
    marker.setAttribute("cy", f.sy(held));
    marker.setAttribute("visibility", "visible");
    showTip(text, event);
    document.getElementById("series-shown").textContent = text;
  });
  cover.addEventListener("mouseleave", () => { tip.hidden = true; marker.setAttribute("visibility", "hidden"); });
  legend(document.getElementById("series-legend"), [[COLOURS.band, "exact central 95% of the bankroll (dashed: its expectation)"],
    [COLOURS.line, "bankroll"], [COLOURS.start, `start ${amount(series.balance)}`],
    ...(series.reset ? [] : [[COLOURS.loss, `below ${amount(series.max_loss)} the series stops`]])]);
  if (series.stride > 1) {
    document.getElementById("path-note").textContent =
      `The path draws every ${series.stride.toLocaleString("en-US")}th chase and the last; the band is worked out at ${bands.length} points.`;
  }
}

drawSeries();
