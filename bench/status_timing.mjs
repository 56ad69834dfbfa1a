// The status bar while a long solve runs, timed in the page (see status_timing.sh).
import { readFileSync, writeFileSync } from "node:fs";
import { openTimingWindow } from "../desktop/tests/e2e/timing_window.mjs";
import { By, button, openSetup, pasteInto, statusText, typeInto, waitStatus } from "../desktop/tests/e2e/harness.mjs";

const [program, pageFolder, outFolder, server] = process.argv.slice(2);
const board = process.env.STATUS_BOARD ?? "Qs8d3c2h";
const wantHands = process.env.STATUS_HANDS === "all" ? Infinity : Number(process.env.STATUS_HANDS ?? 60_000);
const iterations = Number(process.env.STATUS_ITERATIONS ?? 2);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// The first hands off the board in card order, as the window check of a long iteration makes them.
const dead = board.match(/../g);
const live = [..."AKQJT98765432"].flatMap((r) => [..."shdc"].map((s) => r + s)).filter((c) => !dead.includes(c));
const hands = [];
for (let a = 0; a < live.length && hands.length < wantHands; a++)
  for (let b = a + 1; b < live.length && hands.length < wantHands; b++)
    for (let c = b + 1; c < live.length && hands.length < wantHands; c++)
      for (let d = c + 1; d < live.length && hands.length < wantHands; d++) hands.push(live[a] + live[b] + live[c] + live[d]);

const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  // A fresh profile greets the user first.
  const welcome = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog' and @aria-label='Getting started']")))[0], 10_000)
    .catch(() => null);
  if (welcome) await welcome.findElement(By.xpath(".//button[normalize-space(.)='Start']")).click();
  await driver.executeScript("arguments[0].click()", await driver.findElement(button("Postflop")));
  // The first start solves the example: it is stopped, so the spot below is the only solve.
  await driver.wait(async () => /^(Solving|Solved|Finished|Stopped)/.test(await statusText(driver)), 600_000).catch(() => {});
  if (/^Solving/.test(await statusText(driver))) await driver.executeScript("arguments[0].click()", await driver.findElement(button("Stop"))).catch(() => {});
  await driver.wait(async () => /^(Solved|Finished|Stopped)/.test(await statusText(driver)), 600_000).catch(() => {});
  const setup = await openSetup(driver);
  await pasteInto(driver, "setup-range-0", hands.join(","));
  await pasteInto(driver, "setup-range-1", hands.join(","));
  await typeInto(driver, await setup.findElement(By.id("setup-board-text")), board);
  await driver.wait(async () => (await setup.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 300_000);
  const needs = await setup.findElement(By.css(".memory-line")).getText();
  const from = await driver.executeScript("return quorvantaTest.statusLog.length");
  await setup.findElement(button("Solve this spot")).click();
  const countOf = (text) => Number((/([0-9,]+) iterations? ·/.exec(text)?.[1] ?? "0").replace(/,/g, ""));
  await driver.wait(async () => countOf(await statusText(driver)) >= iterations, 3_600_000);
  const shot = `${outFolder}/status-running.png`;
  writeFileSync(shot, Buffer.from(await driver.takeScreenshot(), "base64"));
  const log = await driver.executeScript(`
    const log = quorvantaTest.statusLog.slice(arguments[0]);
    const start = log.findIndex((e) => e.text.startsWith("Solving"));
    const end = log.findIndex((e) => Number((/([0-9,]+) iterations? ·/.exec(e.text)?.[1] ?? "0").replace(/,/g, "")) >= arguments[1]);
    return start < 0 || end < 0 ? [] : log.slice(start, end + 1);`, from, iterations);
  let still = { ms: 0, text: "" };
  for (let k = 1; k < log.length; k++) if (log[k].at - log[k - 1].at > still.ms) still = { ms: log[k].at - log[k - 1].at, text: log[k - 1].text };
  const percents = log.map((e) => /^(Solving iteration [0-9,]+|Measuring the solve): ([0-9]+) %/.exec(e.text)).map((m) => (m ? `${m[1]}:${m[2]}` : null));
  const back = percents.some((p, k) => {
    if (!p || k === 0 || !percents[k - 1]) return false;
    const [a, x] = percents[k - 1].split(":");
    const [b, y] = p.split(":");
    return a === b && Number(y) < Number(x);
  });
  console.log(`${board}, ${hands.length} hands a side (${needs}): ${log.length} texts from "Solving" to ${iterations} iterations over ` +
    `${log.length ? ((log.at(-1).at - log[0].at) / 1000).toFixed(1) : "-"} s; longest still ${Math.round(still.ms)} ms at "${still.text}"; ` +
    `per cent went back: ${back ? "yes" : "no"}; last "${log.at(-1)?.text ?? ""}" (load ${load()}); screenshot ${shot}`);
  if (process.env.STATUS_TEXTS === "1") console.log(log.map((e) => `${Math.round(e.at - log[0].at)} ms ${e.text}`).join("\n"));
  if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click().catch(() => {});
  await waitStatus(driver, /^(Stopped|Solved|Finished)/, 3_600_000).catch(() => {});
} finally {
  await driver.quit().catch(() => {});
}
