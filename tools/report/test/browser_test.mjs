// The report in a real headless browser (Debian's chromium): the page loads without an error or
// a request to the network, and its slider changes the time the distributions, shear and
// bending show. Screenshots before and after go to OUTPUT_DIR.
//
// Usage: node browser_test.mjs REPORT_HTML OUTPUT_DIR
// Exit status 77 (a skip for ctest) where no browser is installed; set AEROLOADS_CHROMIUM to
// use another one.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const SKIP = 77;
const [reportFile, outputDir] = process.argv.slice(2);
if (!reportFile || !outputDir) {
  console.error("usage: node browser_test.mjs REPORT_HTML OUTPUT_DIR");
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

  // The instant buttons put the slider on their rows.
  const buttons = page.locator("#instants button");
  if (await buttons.count() > 0) {
    await buttons.first().click();
    const jumped = await label.textContent();
    check(jumped !== after, `an instant button moves the time: "${jumped}"`);
  }
  check(problems.length === 0, "no errors while in use" +
        (problems.length ? `: ${problems.join("; ")}` : ""));
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`screenshots in ${outputDir}`);
process.exit(failures.length === 0 ? 0 : 1);
