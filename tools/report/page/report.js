// The run report's plots: histories with zoom, and the loads, shear and bending along the body at
// the time the slider chooses. Every name, unit and time comes from the embedded results.
"use strict";

const data = JSON.parse(document.getElementById("report-data").textContent);
const runs = data.runs;
const envelopes = data.envelopes || [];
const primary = runs[0];
const COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2",
                 "#17becf", "#7f7f7f", "#bcbd22"];
const RUN_DASH = [[], [8, 4], [2, 3], [10, 3, 2, 3]];

const formatValue = (u, v) => (v == null ? "-" : Number(v).toPrecision(6));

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

function plotWidth(element) {
  return Math.max(320, element.clientWidth - 8);
}

function title(container, heading, meaning) {
  const h = document.createElement("h4");
  h.textContent = heading;
  if (meaning) {
    const m = document.createElement("span");
    m.className = "meaning";
    m.textContent = " " + meaning;
    h.appendChild(m);
  }
  container.appendChild(h);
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

function followScale(u, key) {
  if (key !== "x" || syncingScale) return;
  syncingScale = true;
  const { min, max } = u.scales.x;
  for (const other of histories) {
    if (other !== u) other.setScale("x", { min, max });
  }
  syncingScale = false;
}

function buildHistories() {
  const container = document.getElementById("history-plots");
  for (const signal of primary.histories) {
    const tables = [];
    const series = [{ label: "time [s]", value: formatValue }];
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
        value: formatValue,
      }));
    });
    const box = document.createElement("div");
    box.className = "history";
    container.appendChild(box);
    title(box, `${signal.column} [${signal.unit}]`, signal.meaning);
    const u = new uPlot({
      width: plotWidth(container),
      height: 200,
      series,
      scales: { x: { time: false, range: [primary.start, primary.stop] } },
      axes: [{ label: "time [s]" }, { label: signal.unit, size: 70 }],
      cursor: { sync: { key: "histories" } },
      hooks: { draw: [marks(signal.owner)], setScale: [followScale] },
    }, tables.length > 1 ? mergeTables(tables) : tables[0], box);
    histories.push(u);
  }
}

// ---- along the body -----------------------------------------------------------------------

const along = [];  // {plot, load, part, key}

function bodyRange(load) {
  const c = load.coordinates;
  const span = c[c.length - 1] - c[0];
  return [c[0] - 0.02 * span, c[c.length - 1] + 0.02 * span];
}

/** The (positions, values) of one quantity of `load` at `row`, over the stations active then. */
function profile(load, part, row) {
  const values = load[part][row] || [];
  return [load.coordinates.slice(0, values.length), values];
}

/** The column whose campaign envelopes go with one quantity of a load: the load itself, or the
 * shear or bending the run logged (null where it was worked out afterwards). */
function envelopeColumn(load, part) {
  return { values: load.column, shear: load.shearColumn, bending: load.bendingColumn }[part];
}

function alongData(entry) {
  const tables = [];
  // Campaign envelopes first: they stay while the time changes.
  for (const e of envelopes) {
    if (e.column === envelopeColumn(entry.load, entry.part)) {
      tables.push([e.coordinates, e.min, e.max]);
    }
  }
  runs.forEach((run) => {
    const load = run.loads.find((l) => l.column === entry.load.column);
    if (!load) return;
    const row = run === primary ? currentRow : rowAt(run, primary.time[currentRow]);
    tables.push(profile(load, entry.part, row));
  });
  return tables.length > 1 ? mergeTables(tables) : tables[0];
}

function buildAlong() {
  const container = document.getElementById("along-plots");
  const parts = [
    ["values", "load", (l) => l.unit],
    ["shear", "shear force", (l) => l.shearUnit],
    ["bending", "bending moment", (l) => l.bendingUnit],
  ];
  for (const load of primary.loads) {
    for (const [part, what, unit] of parts) {
      const box = document.createElement("div");
      box.className = "plot";
      box.dataset.part = part;
      box.dataset.column = load.column;
      container.appendChild(box);
      title(box, `${what} of ${load.column} [${unit(load)}]`, part === "values" ? load.meaning : "");
      const series = [{ label: "from the nose [m]", value: formatValue }];
      for (const e of envelopes) {
        if (e.column !== envelopeColumn(load, part)) continue;
        const cases = e.cases ? `, ${e.cases} cases` : "";
        for (const side of ["min", "max"]) {
          series.push({
            label: `${side} of ${e.campaign}${cases}`,
            stroke: "#999", dash: [4, 3], width: 1, spanGaps: true, value: formatValue,
          });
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
          value: formatValue,
        });
      });
      const entry = { load, part };
      entry.plot = new uPlot({
        width: plotWidth(box),
        height: 260,
        series,
        scales: { x: { time: false, range: bodyRange(load) } },
        axes: [{ label: "position from the nose [m]" }, { label: unit(load), size: 80 }],
      }, alongData(entry), box);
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
  for (const entry of along) entry.plot.setData(alongData(entry), true);
  for (const u of histories) u.redraw(false, false);
}

function buildInstants() {
  const box = document.getElementById("instants");
  for (const instant of primary.instants) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = instant.label;
    b.addEventListener("click", () => showRow(instant.row));
    box.appendChild(b);
  }
}

slider.addEventListener("input", () => showRow(Number(slider.value)));
window.addEventListener("resize", () => {
  for (const u of histories) u.setSize({ width: plotWidth(u.root.parentNode), height: 200 });
  for (const e of along) e.plot.setSize({ width: plotWidth(e.plot.root.parentNode), height: 260 });
});

buildAlong();
buildHistories();
buildInstants();
showRow(currentRow);
document.body.dataset.ready = "true";
