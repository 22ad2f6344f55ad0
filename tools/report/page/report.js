// The run report's plots: histories with zoom, and the loads, shear and bending along the body at
// the time the slider chooses. Every name, unit and time comes from the embedded results; the
// shear and bending are summed here from the loads, as the run library sums them.
"use strict";

const data = JSON.parse(document.getElementById("report-data").textContent);
const runs = data.runs;
const envelopes = data.envelopes || [];
const primary = runs[0];
const COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2",
                 "#17becf", "#7f7f7f", "#bcbd22"];
const RUN_DASH = [[], [8, 4], [2, 3], [10, 3, 2, 3]];
const HISTORY_HEIGHT = 200;
const ALONG_HEIGHT = 260;
const MIN_AXIS_SIZE = 60;

// ---- numbers and units --------------------------------------------------------------------

/** Values in SI as the axis shows them (display: {unit, shown, per}, shown = value / per). */
function shown(display, values) {
  return values.map((v) => (v == null ? null : v / display.per));
}

function unitText(unit) {
  return unit ? ` ${unit}` : "";
}

/** What the legend shows for one point: the value in the axis's unit, and the SI value where the
 * axis shows another unit. */
function pointText(display, si, time) {
  if (si == null || !Number.isFinite(si)) return "-";
  let text = `${Number((si / display.per).toPrecision(6))}${unitText(display.shown)}`;
  if (display.shown !== display.unit) text += ` (${si}${unitText(display.unit)})`;
  if (time != null) text += ` at ${time.toFixed(3)} s`;
  return text;
}

/** The width an axis needs for its widest tick label, so that the label beside it never
 * overlaps a tick. */
function axisSize(u, values, axisIdx, cycleNum) {
  const axis = u.axes[axisIdx];
  if (cycleNum > 1) return axis._size;
  let widest = 0;
  u.ctx.font = axis.font[0];
  for (const v of values || []) widest = Math.max(widest, u.ctx.measureText(String(v)).width);
  // At least a common width, so that the histories' time axes line up.
  const needed = Math.ceil(axis.ticks.size + axis.gap + widest / uPlot.pxRatio + 4);
  return Math.max(MIN_AXIS_SIZE, needed);
}

/** Several (x, series...) tables merged on x, keeping every row of each (a time logged twice, as
 * at both sides of a crossing, stays twice); a series is null where its table has no row. */
function mergeTables(tables) {
  const entries = [];
  tables.forEach((table, t) => table[0].forEach((x, i) => entries.push([x, t, i])));
  entries.sort((a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2]);
  const merged = [entries.map((e) => e[0])];
  tables.forEach((table, t) => {
    for (let s = 1; s < table.length; ++s) {
      merged.push(entries.map((e) => (e[1] === t ? table[s][e[2]] : null)));
    }
  });
  return merged;
}

/** Tables whose x values are each unique (station coordinates) merged on x: one row per
 * distinct x, so that hovering a station shows every series there. */
function mergeOnX(tables) {
  const xs = [...new Set(tables.flatMap((table) => table[0]))].sort((a, b) => a - b);
  const merged = [xs];
  for (const table of tables) {
    const at = new Map(table[0].map((x, i) => [x, i]));
    for (let s = 1; s < table.length; ++s) {
      merged.push(xs.map((x) => (at.has(x) ? table[s][at.get(x)] : null)));
    }
  }
  return merged;
}

function plotWidth(element) {
  return Math.max(320, element.clientWidth - 8);
}

/** A plot's heading: its title and unit, a note, the column it shows, and the formula of the
 * block's output as a tooltip only. */
function heading(container, text, note, column, formula) {
  const h = document.createElement("h4");
  h.textContent = text;
  for (const [cls, content] of [["meaning", note], ["column", column]]) {
    if (!content) continue;
    const span = document.createElement("span");
    span.className = cls;
    span.textContent = " " + content;
    h.appendChild(span);
  }
  if (formula) h.title = `${column}: ${formula}`;
  container.appendChild(h);
}

// ---- shear and bending --------------------------------------------------------------------

/** The shear and bending of `load` at `row` over the stations active then, with the run
 * library's sums in its order: shear[k] = load[0] + ... + load[k]; bending[0] = 0,
 * bending[k] = bending[k-1] + shear[k-1] * (x[k] - x[k-1]). */
function diagram(load, row) {
  const q = load.values[row] || [];
  const x = load.coordinates;
  const shear = new Array(q.length);
  const bending = new Array(q.length);
  for (let k = 0; k < q.length; ++k) {
    const v = q[k] == null ? NaN : q[k];
    shear[k] = k === 0 ? v : shear[k - 1] + v;
    bending[k] = k === 0 ? 0.0 : bending[k - 1] + shear[k - 1] * (x[k] - x[k - 1]);
  }
  return { shear, bending };
}

// ---- the time slider ----------------------------------------------------------------------

const slider = document.getElementById("time-slider");
const timeLabel = document.getElementById("time-label");
slider.max = String(Math.max(0, primary.time.length - 1));
let currentRow = primary.instants.length > 0 ? primary.instants[0].row : 0;

/** The last row of `run` at or before time t (its first row before its start). */
function rowAt(run, t) {
  let lo = 0;
  let hi = run.time.length - 1;
  if (hi < 0 || run.time[0] > t) return 0;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (run.time[mid] <= t) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// ---- histories ----------------------------------------------------------------------------

const histories = [];
let syncingScale = false;

/** Configuration changes (dashed), zero crossings of the plot's instance (ticks along the top)
 * and the slider's time (a thin line), drawn over the plot without hiding its curves. */
function marks(owner) {
  return (u) => {
    const { ctx } = u;
    const { left, top, width, height } = u.bbox;
    const px = uPlot.pxRatio;
    const inside = (x) => x >= left && x <= left + width;
    ctx.save();
    ctx.lineWidth = px;
    ctx.strokeStyle = "#555";
    ctx.setLineDash([6 * px, 4 * px]);
    for (const t of primary.changes) {
      const x = u.valToPos(t, "x", true);
      if (!inside(x)) continue;
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, top + height);
      ctx.stroke();
    }
    ctx.setLineDash([]);
    ctx.strokeStyle = "#c0392b";
    for (const c of primary.crossings) {
      if (c.instance !== owner) continue;
      const x = u.valToPos(c.time, "x", true);
      if (!inside(x)) continue;
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, top + 7 * px);
      ctx.stroke();
    }
    const x = u.valToPos(primary.time[currentRow], "x", true);
    if (inside(x)) {
      ctx.strokeStyle = "rgba(0, 0, 0, 0.35)";
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, top + height);
      ctx.stroke();
    }
    ctx.restore();
  };
}

/** A zoom (or its reset) in one history is the zoom of every history. */
function followScale(u, key) {
  if (key !== "x" || syncingScale) return;
  syncingScale = true;
  const { min, max } = u.scales.x;
  for (const other of histories) {
    if (other !== u) other.setScale("x", { min, max });
  }
  syncingScale = false;
}

function ownerHeading(container, owner, block) {
  const h = document.createElement("h3");
  h.textContent = owner + (block ? ` (${block})` : "");
  container.appendChild(h);
}

function buildHistories() {
  const container = document.getElementById("history-plots");
  let lastOwner = null;
  for (const signal of primary.histories) {
    const display = signal.display;
    const tables = [];
    const series = [{ label: "time [s]", value: (u, v) => (v == null ? "-" : v.toFixed(3)) }];
    runs.forEach((run, r) => {
      const same = run.histories.find((h) => h.column === signal.column);
      if (!same) return;
      tables.push([run.time, ...same.values]);
      same.elements.forEach((element, e) => series.push({
        label: runs.length > 1 ? `${element} (${run.scenario})` : element,
        stroke: COLOURS[e % COLOURS.length],
        dash: RUN_DASH[r % RUN_DASH.length],
        width: 1.25,
        spanGaps: true,
      }));
    });
    const si = tables.length > 1 ? mergeTables(tables) : tables[0];
    series.forEach((s, i) => {
      if (i > 0) s.value = (u, v, sidx, idx) => pointText(display, idx == null ? null : si[i][idx]);
    });
    if (signal.owner !== lastOwner) {
      ownerHeading(container, signal.owner, signal.block);
      lastOwner = signal.owner;
    }
    const box = document.createElement("div");
    box.className = "history";
    box.dataset.column = signal.column;
    container.appendChild(box);
    heading(box, `${signal.title}${display.shown ? ` [${display.shown}]` : ""}`, signal.note,
            signal.column, signal.formula);
    const u = new uPlot({
      width: plotWidth(container),
      height: HISTORY_HEIGHT,
      series,
      // Whatever range is asked for, drag-zoom included; the data span the run's time.
      scales: { x: { time: false, range: (self, min, max) => [min, max] } },
      axes: [{ label: "time [s]" }, { label: display.shown || "unit not given", size: axisSize }],
      cursor: { sync: { key: "histories" } },
      hooks: { draw: [marks(signal.owner)], setScale: [followScale] },
    }, [si[0], ...si.slice(1).map((values) => shown(display, values))], box);
    histories.push(u);
  }
}

// ---- along the body -----------------------------------------------------------------------

const along = [];  // {plot, load, part, layers}
const PARTS = [
  ["values", "load"],
  ["shear", "shear force"],
  ["bending", "bending moment"],
];

function bodyRange(load) {
  const c = load.coordinates;
  const span = c[c.length - 1] - c[0];
  return [c[0] - 0.02 * span, c[c.length - 1] + 0.02 * span];
}

/** One quantity of `load` at `row` in SI, over the stations active then. */
function profile(load, part, row) {
  if (part === "values") return load.values[row] || [];
  return diagram(load, row)[part];
}

/** The column whose campaign envelopes go with one quantity of a load: the load itself, or the
 * shear or bending the run logged (null where it was worked out afterwards). */
function envelopeColumn(load, part) {
  return { values: load.column, shear: load.shearColumn, bending: load.bendingColumn }[part];
}

/** The tables of one plot along the body, in SI: the envelopes (of the run, of campaigns), which
 * stay while the time changes, and each run's profile at the slider's time. Each table is
 * [x, ...series] with, beside it, the times that set an envelope's values. */
function alongLayers(entry) {
  const { load, part } = entry;
  const layers = [];
  const own = load.envelope[part];
  layers.push({ table: [load.coordinates, own.max, own.min], times: [own.maxTime, own.minTime] });
  for (const e of envelopes) {
    if (e.column === envelopeColumn(load, part)) {
      layers.push({ table: [e.coordinates, e.min, e.max], times: [null, null] });
    }
  }
  runs.forEach((run) => {
    const same = run.loads.find((l) => l.column === load.column);
    if (!same) return;
    const row = run === primary ? currentRow : rowAt(run, primary.time[currentRow]);
    const values = profile(same, part, row);
    layers.push({ table: [same.coordinates.slice(0, values.length), values], times: [null] });
  });
  return layers;
}

/** The layers merged on x: the SI table, and per series the times beside its values. */
function mergeLayers(layers) {
  const si = mergeOnX(layers.map((l) => l.table));
  const times = mergeOnX(layers.map((l) => [l.table[0],
    ...l.times.map((t) => t || l.table[0].map(() => null))]));
  return { si, times };
}

function setAlongData(entry) {
  entry.merged = mergeLayers(alongLayers(entry));
  const display = entry.load.display[entry.part];
  const { si } = entry.merged;
  entry.plot.setData([si[0], ...si.slice(1).map((v) => shown(display, v))], true);
}

function buildAlong() {
  const container = document.getElementById("along-plots");
  for (const load of primary.loads) {
    for (const [part, what] of PARTS) {
      const display = load.display[part];
      const box = document.createElement("div");
      box.className = "plot";
      box.dataset.part = part;
      box.dataset.column = load.column;
      container.appendChild(box);
      const name = part === "values" ? load.title : `${what} of ${load.name}`;
      heading(box, `${name} [${display.shown}]`, part === "values" ? load.note : "",
              load.column, part === "values" ? load.formula : "");
      const entry = { load, part };
      const value = (i) => (u, v, sidx, idx) => {
        if (idx == null || !entry.merged) return "-";
        return pointText(display, entry.merged.si[i][idx], entry.merged.times[i][idx]);
      };
      const series = [{ label: "from the nose [m]",
                        value: (u, v) => (v == null ? "-" : `${Number(v.toFixed(3))} m`) }];
      for (const side of ["largest", "smallest"]) {
        series.push({ label: `${side} over the run`, stroke: "#888", dash: [5, 3], width: 1,
                      spanGaps: true, points: { show: false },
                      paths: part === "shear" ? uPlot.paths.stepped({ align: 1 }) : undefined });
      }
      for (const e of envelopes) {
        if (e.column !== envelopeColumn(load, part)) continue;
        const cases = e.cases ? `, ${e.cases} cases` : "";
        for (const side of ["min", "max"]) {
          series.push({ label: `${side} of ${e.campaign}${cases}`, stroke: "#c9a227",
                        dash: [2, 2], width: 1, spanGaps: true });
        }
      }
      runs.forEach((run, r) => {
        if (!run.loads.some((l) => l.column === load.column)) return;
        series.push({
          label: runs.length > 1 ? `${what} (${run.scenario})` : what,
          stroke: COLOURS[r % COLOURS.length],
          width: 1.5,
          spanGaps: true,
          points: { show: true, size: 4 },
          paths: part === "shear" ? uPlot.paths.stepped({ align: 1 }) : undefined,
        });
      });
      series.forEach((s, i) => { if (i > 0) s.value = value(i); });
      entry.layers = null;
      entry.plot = new uPlot({
        width: plotWidth(box),
        height: ALONG_HEIGHT,
        series,
        scales: { x: { time: false, range: bodyRange(load) } },
        axes: [{ label: "position from the nose [m]" }, { label: display.shown, size: axisSize }],
      }, [[]].concat(series.slice(1).map(() => [])), box);
      setAlongData(entry);
      along.push(entry);
    }
  }
  if (primary.loads.length === 0) {
    container.textContent = "The run logged no per-station load.";
  }
}

function showRow(row) {
  currentRow = Math.max(0, Math.min(primary.time.length - 1, row));
  slider.value = String(currentRow);
  const t = primary.time[currentRow];
  const active = primary.loads.length > 0 ? `, ${primary.loads[0].active[currentRow]} stations` +
      " active" : "";
  timeLabel.textContent = `t = ${t.toFixed(3)} s (row ${currentRow + 1} of ` +
      `${primary.time.length})${active}`;
  for (const entry of along) setAlongData(entry);
  for (const u of histories) u.redraw(false, false);
}

/** The instants as one list: those of the whole vehicle first, then per load its worst bending
 * and shear in each configuration. */
function buildInstants() {
  const select = document.getElementById("instants");
  const groups = new Map();
  for (const instant of primary.instants) {
    const load = primary.loads.find((l) => l.column === instant.load);
    const group = load ? `${load.name} (${load.column})` : "the vehicle";
    if (!groups.has(group)) {
      const g = document.createElement("optgroup");
      g.label = group;
      select.appendChild(g);
      groups.set(group, g);
    }
    const option = document.createElement("option");
    option.value = String(instant.row);
    option.textContent = instant.label;
    groups.get(group).appendChild(option);
  }
  select.disabled = primary.instants.length === 0;
  select.addEventListener("change", () => showRow(Number(select.value)));
}

slider.addEventListener("input", () => showRow(Number(slider.value)));
window.addEventListener("resize", () => {
  for (const u of histories) {
    u.setSize({ width: plotWidth(u.root.parentNode), height: HISTORY_HEIGHT });
  }
  for (const e of along) {
    e.plot.setSize({ width: plotWidth(e.plot.root.parentNode), height: ALONG_HEIGHT });
  }
});

buildAlong();
buildHistories();
buildInstants();
showRow(currentRow);
// For the page's test: the sums it draws, and its plots.
window.reportPage = { diagram, histories, along, data };
document.body.dataset.ready = "true";
