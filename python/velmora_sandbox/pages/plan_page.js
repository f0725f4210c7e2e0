"use strict";
// The plan's controls: each picks one precomputed exact answer of the grid, nothing is solved here.
const plan = JSON.parse(document.getElementById("plan-data").textContent);
const ENDINGS = [["goal reached", COLOURS.goal], ["loss limit", COLOURS.loss], ["36 misses in a row", COLOURS.misses]];
const controls = { goal: document.getElementById("goal"), loss: document.getElementById("loss"),
                   unit: document.getElementById("unit") };

function chosen() {
  return [Number(controls.goal.value), Number(controls.loss.value), Number(controls.unit.value)];
}

function pointAt(g, m, u) {
  return plan.points[(g * plan.losses.length + m) * plan.units.length + u];
}

function show(id, text) { document.getElementById(id).textContent = text; }

function update() {
  const [g, m, u] = chosen();
  const goal = plan.goals[g], loss = plan.losses[m], unit = plan.units[u];
  show("goal-shown", goal[1]);
  show("loss-shown", loss[1]);
  show("amounts", `Balance ${amount(plan.balance)}, goal ${goal[1]}, loss limit ${loss[1]}, base unit ${unit[1]} ${plan.currency}`);
  const point = pointAt(g, m, u);
  const best = plan.best[g * plan.losses.length + m];
  show("best-play", best === null ? "not solved here" : best);
  const figures = point.none ? ["-", "-", "-", "-", "-", "-"]
    : [point.goal, point.loss_limit, point.misses, point.net, point.spins, point.ceiling];
  ["chance-goal", "chance-loss-limit", "chance-misses", "expected-net", "expected-spins", "ceiling"]
    .forEach((id, index) => show(id, figures[index]));
  show("point-note", point.none ? `Base unit ${unit[1]}: ${point.none}` : "");
  drawFinal(point, goal[0], loss[0], unit[1]);
  drawUnits(g, m, u);
}

function drawFinal(point, goal, loss, unitText) {
  const svg = document.getElementById("final-chart");
  const start = plan.balance, target = start + goal, floor = start - loss;
  if (point.none) {
    frame(svg, { width: 760, height: 320, x: [floor, target], y: [0, 1], xLabel: "final balance", yLabel: "chance (%)",
                 xTicks: { ticks: roundTicks(floor, target, 8), text: amount }, yTicks: [], yText: String });
    legend(document.getElementById("final-legend"), []);
    return;
  }
  // Each bar: [ending, chance in millionths, lowest balance, highest balance when it is another].
  const bars = point.bars.map(([ending, share, first, last]) => [first, last === undefined ? first : last, share / 1e6, ending]);
  const low = Math.min(floor, ...bars.map((bar) => bar[0]));
  const high = Math.max(target, ...bars.map((bar) => bar[1]));
  const top = 100 * Math.max(...bars.map((bar) => bar[2]));
  const pad = (high - low) * 0.02 || 1;
  const yTicks = roundTicks(0, top, 5, true);
  const f = frame(svg, { width: 760, height: 320, x: [low - pad, high + pad], y: [0, yTicks[yTicks.length - 1]],
                         xLabel: `final balance (${plan.currency})`, yLabel: "chance (%)",
                         xTicks: { ticks: roundTicks(low, high, 8), text: amount }, yTicks, yText: (t) => t + "%" });
  const marks = [[start, COLOURS.start, "4 3", `start ${amount(start)}`],
                 [point.expected, COLOURS.expected, "6 3", `expected ${amount(point.expected)} (net ${point.net})`]];
  for (const [at, colour, dash, text] of marks) {
    const line = svgElement("line", { x1: f.sx(at), x2: f.sx(at), y1: f.top, y2: f.bottom, stroke: colour,
                                      "stroke-dasharray": dash, "stroke-width": 1.5 }, svg);
    hoverable(line, text);
  }
  const width = Math.max(2, Math.min(12, (f.right - f.left) / (bars.length * 1.6)));
  for (const [first, last, chance, ending] of bars) {
    const x0 = f.sx(first) - width / 2, x1 = f.sx(last) + width / 2;
    const bar = svgElement("rect", { x: x0, width: x1 - x0, y: f.sy(100 * chance), height: f.bottom - f.sy(100 * chance),
                                     fill: ENDINGS[ending][1], class: "bar" }, svg);
    const where = first === last ? `final balance ${amount(first)}` : `final balances ${amount(first)} to ${amount(last)}`;
    hoverable(bar, `${where}: ${chanceText(chance)} (${ENDINGS[ending][0]}, base unit ${unitText})`);
  }
  legend(document.getElementById("final-legend"), [
    [COLOURS.goal, `goal reached: ${point.goal}`], [COLOURS.loss, `loss limit: ${point.loss_limit}`],
    [COLOURS.misses, `36 misses in a row: ${point.misses}`], [COLOURS.start, `start ${amount(start)}`],
    [COLOURS.expected, `expected ${amount(point.expected)}`]]);
}

function drawUnits(g, m, u) {
  const svg = document.getElementById("unit-chart");
  const yTicks = [0, 20, 40, 60, 80, 100];
  const count = plan.units.length;
  const f = frame(svg, { width: 760, height: 280, x: [0, count], y: [0, 100], xLabel: `base unit (${plan.currency})`,
                         yLabel: "chance of the goal (%)", xTicks: { ticks: plan.units.map((_, i) => i + 0.5),
                         text: (t) => plan.units[Math.floor(t)][1] }, yTicks, yText: (t) => t + "%" });
  const atPlan = g === plan.at[0] && m === plan.at[1];
  plan.units.forEach((unit, i) => {
    const point = pointAt(g, m, i);
    const chance = point.none ? 0 : parseFloat(point.goal);
    const x = f.sx(i + 0.2), w = f.sx(i + 0.8) - x;
    const bar = svgElement("rect", { x, width: w, y: f.sy(chance), height: Math.max(1, f.bottom - f.sy(chance)),
                                     fill: i === u ? COLOURS.goal : "#9fd49f", class: "bar unit-bar" }, svg);
    bar.dataset.unit = i;
    let text = point.none ? `base unit ${unit[1]}: ${point.none}`
      : `base unit ${unit[1]}: exact ${point.goal}, expected net ${point.net}, ${point.spins} spins`;
    const estimate = atPlan ? plan.estimates[i] : undefined;
    if (estimate) {
      const [share, lowEnd, highEnd] = estimate;
      const cx = f.sx(i + 0.5);
      svgElement("line", { x1: cx, x2: cx, y1: f.sy(lowEnd), y2: f.sy(highEnd), stroke: COLOURS.estimate, "stroke-width": 2 }, svg);
      svgElement("circle", { cx, cy: f.sy(share), r: 3.5, fill: COLOURS.estimate }, svg);
      text += `; estimate ${share.toFixed(2)}% [${lowEnd.toFixed(2)}, ${highEnd.toFixed(2)}]`;
    }
    hoverable(bar, text + " (click to choose it)");
    bar.addEventListener("click", () => { controls.unit.value = String(i); update(); });
  });
  legend(document.getElementById("unit-legend"), [[COLOURS.goal, "exact chance of the goal (the chosen base unit darker)"],
    ...(atPlan ? [[COLOURS.estimate, `estimate of ${plan.runs_per_estimate.toLocaleString("en-US")} simulated chases, with its 95% interval (at the plan's amounts)`]] : [])]);
}

function backToPlan() {
  [controls.goal.value, controls.loss.value, controls.unit.value] = plan.at.map(String);
  update();
}

for (const control of Object.values(controls)) control.addEventListener("input", update);
controls.unit.addEventListener("change", update);
document.getElementById("back").addEventListener("click", backToPlan);
backToPlan();
