// The bar of each transfer case, timed from the click (see progress_timing.sh).
import { readFileSync, writeFileSync } from "node:fs";
import { openTimingWindow, webdriver } from "../desktop/tests/e2e/timing_window.mjs";

const [program, pageFolder, server, outFolder] = process.argv.slice(2);
const { By } = webdriver(pageFolder);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const button = (name) => By.xpath(`//button[normalize-space(.)='${name}' and not(ancestor::main[@hidden])]`);
// The status bar's pieces as shown, joined by blanks (as the window checks read it).
const statusText = (driver) =>
  driver.executeScript(`
    const bar = document.querySelector("main[aria-label='Postflop'] .solve-status, main[aria-label='Postflop'] .solve-bar .busy");
    if (!bar) return "";
    const parts = bar.children.length ? [...bar.children].map((e) => e.textContent) : [bar.textContent];
    return parts.map((t) => t.replace(/\\s+/g, " ").trim()).filter((t) => t !== "").join(" ");`);
const fileNote = (driver) => driver.executeScript("return (document.querySelector('main:not([hidden]) .file-note')?.textContent ?? '')");
const barShown = (driver) => driver.executeScript("return document.querySelector('main:not([hidden]) .transfer-bar') !== null");

// Clicked in the page: a toast or popup left over the menu would take a driver's click.
async function fileMenuItem(driver, title) {
  const file = await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']"));
  await driver.executeScript("arguments[0].click()", file);
  const item = await driver.wait(async () =>
    (await driver.findElements(By.xpath(`//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='${title}']]`)))[0], 10_000);
  await driver.executeScript("arguments[0].click()", item);
}

// Notes every change of the bar's text in the page from now on, with its time: an observer sees each state the
// page draws, however short, and "" when the bar goes.
const watchBar = (driver) => driver.executeScript(`
  window.barObserver?.disconnect();
  const t0 = performance.now();
  window.barTexts = [];
  const note = () => {
    const text = document.querySelector("main:not([hidden]) .transfer-bar .transfer-text")?.textContent ?? "";
    if ((window.barTexts.at(-1)?.text ?? "") !== text) window.barTexts.push({ ms: Math.round(performance.now() - t0), text });
  };
  window.barObserver = new MutationObserver(note);
  window.barObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`);

async function report(driver, name) {
  const texts = await driver.executeScript("window.barObserver?.disconnect(); return window.barTexts;");
  const shown = texts.filter((t) => t.text !== "");
  const first = shown[0];
  const amount = shown.find((t) => / \d+ %/.test(t.text));
  const sized = shown.find((t) => /MB\)$/.test(t.text));
  const percents = shown.map((t) => Number(/ (\d+) %/.exec(t.text)?.[1] ?? NaN));
  const labelOf = (t) => t.text.split("…")[0];
  // Under one label (an open is two steps, each with its own bar from 0).
  const back = percents.some((p, k) => k > 0 && labelOf(shown[k]) === labelOf(shown[k - 1]) && p < percents[k - 1]);
  // Bars that went (or gave way to another step's) short of 100 %.
  const short = texts.filter((t, k) => t.text !== "" && k + 1 < texts.length &&
    (texts[k + 1].text === "" || labelOf(texts[k + 1]) !== labelOf(t)) && percents[shown.indexOf(t)] !== 100).map((t) => t.text);
  let still = 0;
  for (let k = 1; k < shown.length; k++) still = Math.max(still, shown[k].ms - shown[k - 1].ms);
  const end = texts.find((t, k) => k > 0 && t.text === "" && texts[k - 1].text !== "");
  if (!first) {
    console.log(`${name}: no bar seen (load ${load()})`);
    return;
  }
  console.log(`${name}: label at ${first.ms} ms "${first.text}"; label to amount ${amount ? amount.ms - first.ms : "never"} ms; ` +
    `label to size ${sized ? sized.ms - first.ms : "never"} ms; longest still ${still} ms; ${shown.length} texts; ` +
    `went back: ${back ? "yes" : "no"}; went short of 100 %: ${short.length ? JSON.stringify(short) : "none"}; last "${shown.at(-1).text}"${end ? ` gone at ${end.ms} ms` : ""} (load ${load()})`);
}

const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  console.log(`page ready (load ${load()})`);
  await driver.wait(() => driver.executeScript("return performance.getEntriesByName('quorvanta:first-figures').length > 0"), 600_000);
  // A first start's "Getting started" list stands over the window until its Start.
  const welcome = await driver.wait(async () => (await driver.findElements(button("Start")))[0], 20_000).catch(() => null);
  if (welcome) await welcome.click();
  // Its Start may lead elsewhere: back to the example's workspace, any setup drawer closed.
  await driver.executeScript("arguments[0].click()", await driver.findElement(By.xpath("//header//button[normalize-space(.)='Postflop'] | //nav//button[normalize-space(.)='Postflop']")))
    .catch(async () => { for (const b of await driver.findElements(By.xpath("//button[normalize-space(.)='Postflop']"))) await driver.executeScript("arguments[0].click()", b); });
  for (const close of await driver.findElements(By.xpath("//*[@role='dialog' and @aria-label='Spot setup']//button[@aria-label='Close']")))
    await driver.executeScript("arguments[0].click()", close).catch(() => {});
  console.log(`first figures: ${await statusText(driver)} (load ${load()})`);
  const stop = await driver.wait(async () => (await driver.findElements(button("Stop")))[0], 30_000).catch(() => null);
  console.log(`Stop ${stop ? "found" : "not found"}`);
  if (stop && /^Solving/.test(await statusText(driver))) await stop.click();
  await driver.wait(async () => /^(Stopped|Solved|Finished) /.test(await statusText(driver)), 900_000);
  console.log(`example solve: ${await statusText(driver)}`);

  const saved = async (note) => driver.wait(async () => (await fileNote(driver)).startsWith(note), 600_000);
  await watchBar(driver);
  await fileMenuItem(driver, "Save to keep solving");
  await saved("Saved progress.plosolve");
  await report(driver, '"Save to keep solving"');

  try {
    await driver.executeScript("arguments[0].click()", await driver.findElement(button("Compare")));
    const keep = await driver.wait(async () => (await driver.findElements(button("Keep this solve as the baseline")))[0], 20_000);
    await watchBar(driver);
    await driver.executeScript("arguments[0].click()", keep);
    await driver.wait(async () => (await driver.findElements(button("Keep this solve instead"))).length > 0, 600_000);
    await driver.wait(async () => !(await barShown(driver)), 60_000);
    await report(driver, '"Keep this solve as the baseline"');
    await driver.findElement(button("Strategy")).click().catch(() => {});
  } catch (e) {
    console.log(`"Keep this solve as the baseline": not reached (${e.message.split("\n")[0]})`);
  }

  await watchBar(driver);
  await fileMenuItem(driver, "Open a Quorvanta solve…");
  await driver.wait(async () => (await barShown(driver)), 60_000).catch(() => {});
  await driver.wait(async () => !(await barShown(driver)) && /^(Stopped|Solved) /.test(await statusText(driver)), 600_000);
  await report(driver, "an open of that save");
  await watchBar(driver);
  await fileMenuItem(driver, "Save for study");
  await saved("Saved study.plosolve");
  await report(driver, 'a compact "Save for study" right after the open');

} catch (e) {
  console.log(`stopped: ${e.name} ${e.message.split("\n")[0]} (load ${load()})`);
  const shot = await driver.takeScreenshot().catch(() => "");
  if (shot) writeFileSync(`${outFolder}/stopped.png`, Buffer.from(shot, "base64"));
  process.exitCode = 1;
} finally {
  await driver.quit().catch(() => {});
}
