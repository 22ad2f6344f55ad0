// The report in a real headless browser (Debian's chromium): the page loads without an error or
// a request to the network; the shear and bending it sums from the loads are those of the run
// library (sfhost body-loads of RESULTS_DIR); its slider and instants change the time the
// distributions, shear and bending show; a drag zooms every history and a double-click zooms
// out; hovering gives the SI value; no tick label reaches into its axis label. Screenshots go to
// OUTPUT_DIR.
//
// Usage: node browser_test.mjs REPORT_HTML OUTPUT_DIR SFHOST RESULTS_DIR
// Exit status 77 (a skip for ctest) where no browser is installed; set AEROLOADS_CHROMIUM to
// use another one.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const SKIP = 77;
const [reportFile, outputDir, sfhost, resultsDir] = process.argv.slice(2);
if (!reportFile || !outputDir || !sfhost || !resultsDir) {
  console.error("usage: node browser_test.mjs REPORT_HTML OUTPUT_DIR SFHOST RESULTS_DIR");
  process.exit(2);
}
// The test that writes the report checks that it does; it is missing only when that test skipped.
if (!existsSync(reportFile)) {
  console.log(`SKIPPED: no report at ${reportFile} (the test that writes it was skipped)`);
  process.exit(SKIP);
}
const browser = process.env.AEROLOADS_CHROMIUM || "/usr/bin/chromium";
if (!existsSync(browser)) {
  console.log(`SKIPPED: no browser at ${browser} (install Debian's chromium, or set ` +
              "AEROLOADS_CHROMIUM)");
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = createRequire(import.meta.url)("playwright-core"));
} catch {
  console.error("playwright-core is not installed: run scripts/install-deps (npm ci in " +
                "tools/report)");
  process.exit(1);
}

const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
  if (!ok) failures.push(what);
};

const profile = mkdtempSync(join(tmpdir(), "aeroloads-report-browser-"));
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const context = await chromium.launchPersistentContext(profile, {
  executablePath: browser, headless: true, args, viewport: { width: 1400, height: 1000 },
});
try {
  const page = context.pages()[0] || await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console: ${m.text()}`); });
  page.on("request", (r) => {
    if (!r.url().startsWith("file:") && !r.url().startsWith("data:")) {
      problems.push(`request to ${r.url()}`);
    }
  });
  await page.goto(pathToFileURL(resolve(reportFile)).href);
  await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  check(problems.length === 0, "loads without errors or network requests" +
        (problems.length ? `: ${problems.join("; ")}` : ""));

  const plots = await page.locator("#along-plots canvas").count();
  const histories = await page.locator("#history-plots canvas").count();
  check(plots > 0 && histories > 0, `draws ${plots} plots along the body, ${histories} histories`);

  const slider = page.locator("#time-slider");
  const label = page.locator("#time-label");
  const along = page.locator("#along-plots");
  const before = await label.textContent();
  const pixelsBefore = await along.screenshot();
  await page.screenshot({ path: join(outputDir, "report-before.png"), fullPage: false });

  // To the last logged time, with the keyboard as a user would.
  await slider.focus();
  await page.keyboard.press("End");
  const after = await label.textContent();
  const last = await page.evaluate(() => {
    const data = JSON.parse(document.getElementById("report-data").textContent);
    const time = data.runs[0].time;
    return time[time.length - 1];
  });
  check(after !== before && after.startsWith(`t = ${last.toFixed(3)} s`),
        `the slider moves the time: "${before}" -> "${after}"`);
  const pixelsAfter = await along.screenshot();
  check(!pixelsBefore.equals(pixelsAfter), "the distributions, shear and bending are redrawn");
  await page.screenshot({ path: join(outputDir, "report-after.png"), fullPage: false });

  // The instants list puts the slider on the row of the instant chosen.
  const options = await page.locator("#instants option:not([disabled])").evaluateAll(
    (all) => all.map((o) => ({ value: o.value, label: o.textContent })));
  const worst = options.find((o) => o.label.startsWith("worst "));
  check(worst !== undefined, `the instants include a load's worst: ${options.length} instants`);
  if (worst) {
    await page.locator("#instants").selectOption(worst.value);
    const jumped = await label.textContent();
    const time = worst.label.match(/([0-9.]+) s$/)[1];
    check(jumped.startsWith(`t = ${Number(time).toFixed(2)}`) ||
          jumped.startsWith(`t = ${time}`), `"${worst.label}" moves the time: "${jumped}"`);
  }

  // The shear and bending the page sums from the loads, at every row, against the run library.
  const library = JSON.parse(execFileSync(sfhost, ["body-loads", resultsDir],
                                          { maxBuffer: 1 << 30 }).toString());
  const page_ = await page.evaluate(() => {
    const { data, diagram } = window.reportPage;
    return data.runs[0].loads.map((load) => ({
      column: load.column,
      diagrams: load.values.map((_, row) => diagram(load, row)),
    }));
  });
  let compared = 0;
  let exact = 0;
  let worstError = 0;
  let mismatch = "";
  for (const signal of library.signals) {
    const mine = page_.find((l) => l.column === signal.column);
    if (!mine) {
      mismatch ||= `${signal.column} not on the page`;
      continue;
    }
    for (const part of ["shear", "bending"]) {
      signal[part].forEach((expected, row) => {
        const got = mine.diagrams[row][part];
        if (got.length !== expected.length) {
          mismatch ||= `${signal.column} ${part} row ${row}: ${got.length} stations, ` +
              `${expected.length} expected`;
          return;
        }
        expected.forEach((e, k) => {
          const v = Number(e);  // "nan", "inf" as the library writes them
          const scale = Math.max(Math.abs(v), 1e-300);
          const error = v === got[k] ? 0 : Math.abs(got[k] - v) / scale;
          compared += 1;
          if (v === got[k] || (Number.isNaN(v) && Number.isNaN(got[k]))) exact += 1;
          else worstError = Math.max(worstError, Number.isNaN(error) ? Infinity : error);
        });
      });
    }
  }
  check(mismatch === "" && compared > 0 && worstError <= 1e-12,
        `the page's shear and bending are the run library's: ${compared} values, ${exact} ` +
        `bit for bit, largest relative difference ${worstError}` +
        (mismatch ? `; ${mismatch}` : ""));

  // Hovering a bending plot: the legend gives the value in its unit and in SI.
  const bendingPlot = page.locator("#along-plots .plot[data-part=bending] .u-over").first();
  if (await bendingPlot.count() > 0) {
    await bendingPlot.scrollIntoViewIfNeeded();
    const box = await bendingPlot.boundingBox();
    await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2);
    const legend = await page.locator("#along-plots .plot[data-part=bending] .u-legend")
      .first().textContent();
    // The drawn profile is the last series: "bending moment-6 kN m (-6000 N m)".
    check(/bending moment-?[0-9.e+]+ [kMG]N m \(-?[0-9.e+]+ N m\)$/.test(legend.trim()),
          `hovering the bending gives its SI value: "${legend.replace(/\s+/g, " ").trim()}"`);
  }

  // No heading shows a formula: formulas are in the tooltips only.
  const headings = await page.locator("h4").evaluateAll((all) => all.map((h) => h.textContent));
  const formulas = headings.filter((h) => /[*^]|\w\(/.test(h));
  check(headings.length > 0 && formulas.length === 0,
        `${headings.length} headings, none a formula` +
        (formulas.length ? `: ${formulas[0]}` : ""));

  // Every plot's value axis is wide enough for its widest tick label beside the axis label.
  const narrow = await page.evaluate(() => {
    const { histories, along } = window.reportPage;
    const out = [];
    for (const u of histories.concat(along.map((e) => e.plot))) {
      const axis = u.axes[1];
      u.ctx.font = axis.font[0];
      const widest = Math.max(0, ...(axis._values || []).map(
        (v) => u.ctx.measureText(String(v)).width / uPlot.pxRatio));
      if (axis._size < axis.ticks.size + axis.gap + widest) {
        out.push(`${u.root.parentNode.dataset.column}: ${axis._size} px for ${widest} px`);
      }
    }
    return out;
  });
  check(narrow.length === 0, "tick labels clear of the axis labels" +
        (narrow.length ? `: ${narrow.join("; ")}` : ""));

  // Drag-zoom in one history: every history follows; a double-click zooms out again.
  const scales = () => page.evaluate(() => window.reportPage.histories.map(
    (u) => [u.scales.x.min, u.scales.x.max]));
  const first = page.locator("#history-plots .u-over").first();
  await first.scrollIntoViewIfNeeded();
  const area = await first.boundingBox();
  const y = area.y + area.height / 2;
  await page.mouse.move(area.x + area.width * 0.25, y);
  await page.mouse.down();
  await page.mouse.move(area.x + area.width * 0.5, y, { steps: 5 });
  await page.mouse.up();
  const zoomed = await scales();
  const [start, stop] = await page.evaluate(() => [window.reportPage.data.runs[0].start,
                                                   window.reportPage.data.runs[0].stop]);
  const [lo, hi] = zoomed[0];
  check(lo > start && hi < stop && hi - lo < 0.5 * (stop - start) &&
        zoomed.every(([a, b]) => a === lo && b === hi),
        `a drag zooms all ${zoomed.length} histories to ${lo.toFixed(3)} to ${hi.toFixed(3)} s`);
  await page.screenshot({ path: join(outputDir, "report-zoomed.png"), fullPage: false });
  await page.mouse.dblclick(area.x + area.width * 0.5, y);
  const reset = await scales();
  check(reset.every(([a, b]) => a === start && b === stop),
        `a double-click zooms every history out to ${start} to ${stop} s: ` +
        `${reset[0][0]} to ${reset[0][1]}`);
  check(problems.length === 0, "no errors while in use" +
        (problems.length ? `: ${problems.join("; ")}` : ""));
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`screenshots in ${outputDir}`);
process.exit(failures.length === 0 ? 0 : 1);
