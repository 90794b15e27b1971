// The site page in a real browser (Debian's chromium-headless-shell driven by
// playwright-core): every turbine's row, values that move, the power charts
// drawn from the history, a silenced turbine turning unreachable, and the
// adapter banner showing and clearing.
//
//   node site_page_test.mjs --url URL --browser PATH --screenshots DIR
//        --silence 'CMD' --adapter-gone 'CMD' --adapter-back 'CMD'
//        [--turbines N] [--silenced-node K] [--wait-ms MS]
//
// The hooks are shell commands, so the same script drives the stand-in
// server of tests/web or a monitor on turbinectl-sim.
import { execSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { chromium } from "playwright-core";

const options = { turbines: "3", "silenced-node": "2", "wait-ms": "20000" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const needed of ["url", "browser", "screenshots", "silence", "adapter-gone", "adapter-back"]) {
  if (!options[needed]) { console.error(`site_page_test: --${needed} is needed`); process.exit(2); }
}
const turbines = Number(options.turbines);
const silenced = options["silenced-node"];
const waitMs = Number(options["wait-ms"]);
mkdirSync(options.screenshots, { recursive: true });

let failures = 0;
async function check(name, body) {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (error) {
    failures += 1;
    console.log(`FAILED: ${name}: ${error.message.split("\n")[0]}`);
  }
}
function hook(name) {
  execSync(options[name], { stdio: "inherit", shell: "/bin/sh" });
}

const browser = await chromium.launch({ executablePath: options.browser });
const page = await browser.newPage({ viewport: { width: 1100, height: 1400 } });
const shot = (name) => page.screenshot({ path: `${options.screenshots}/${name}.png`, fullPage: true });
const pageErrors = [];
page.on("pageerror", (error) => pageErrors.push(error.message));

try {
  await page.goto(options.url);

  await check(`the table shows ${turbines} turbines`, async () => {
    await page.waitForFunction((n) => document.querySelectorAll("#turbines tbody tr").length === n,
                                turbines, { timeout: waitMs });
  });

  await check("the values change as the site drifts", async () => {
    const before = await page.$$eval("#turbines tbody td.power", (cells) => cells.map((c) => c.textContent).join());
    await page.waitForFunction((old) =>
      [...document.querySelectorAll("#turbines tbody td.power")].map((c) => c.textContent).join() !== old,
      before, { timeout: waitMs });
  });

  await check("each power chart draws the points of the history", async () => {
    await page.waitForFunction((n) => {
      const charts = document.querySelectorAll("#power-charts .uplot");
      return charts.length === n && [...charts].every((c) => Number(c.dataset.historyPoints) > 0);
    }, turbines, { timeout: waitMs });
    // Something is drawn on every chart's canvas, not only its frame.
    const drawn = await page.$$eval("#power-charts canvas", (canvases) => canvases.map((canvas) => {
      const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let blue = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i + 2] > 150 && pixels[i] < 80 && pixels[i + 3] > 0) blue += 1;
      }
      return blue;
    }));
    if (drawn.length !== turbines || drawn.some((count) => count < 50)) {
      throw new Error(`line pixels per chart: ${drawn.join(", ")}`);
    }
  });

  await check("the wind calibration is shown", async () => {
    const calibration = await page.textContent("#wind-calibration");
    if (!/m\/s/.test(calibration)) throw new Error(`calibration text '${calibration}'`);
  });
  await shot("site-live");

  await check(`a silenced turbine (node ${silenced}) turns unreachable`, async () => {
    hook("silence");
    await page.waitForSelector(`#turbines tr.unreachable[data-node="${silenced}"]`, { timeout: waitMs });
    const others = await page.$$eval("#turbines tbody tr.unreachable", (rows) => rows.length);
    if (others !== 1) throw new Error(`${others} rows unreachable`);
  });
  await shot("site-silenced");

  await check("the adapter banner shows when the adapter is gone", async () => {
    hook("adapter-gone");
    await page.waitForSelector("#adapter-banner", { state: "visible", timeout: waitMs });
  });
  await shot("site-adapter-gone");

  await check("the banner clears when the adapter is back", async () => {
    hook("adapter-back");
    await page.waitForSelector("#adapter-banner", { state: "hidden", timeout: waitMs });
  });
  await shot("site-adapter-back");

  await check("the page ran without script errors", async () => {
    if (pageErrors.length) throw new Error(pageErrors.join("; "));
  });
} finally {
  await browser.close();
}
console.log(`${failures === 0 ? "all" : failures} ${failures === 0 ? "checks passed" : "checks failed"}; screenshots in ${options.screenshots}`);
process.exit(failures === 0 ? 0 : 1);
