// The bar of each transfer case, timed from the click (see progress_timing.sh).
// Arguments as the window checks take theirs (PROGRAM PAGE_FOLDER OUT SERVER), so their helpers serve here too.
import { readFileSync, writeFileSync } from "node:fs";
import { openTimingWindow } from "../desktop/tests/e2e/timing_window.mjs";
import { By, button, openSetup, pasteInto, smallRanges, statusText, trailSteps, typeInto, waitStatus } from "../desktop/tests/e2e/harness.mjs";

const [program, pageFolder, outFolder, server] = process.argv.slice(2);
// The cases to run, in this order (PROGRESS_CASES, comma-separated; all when unset). "open" opens what "save"
// wrote, so it needs it, as "three-way-open" needs "three-way".
const ALL_CASES = ["save", "baseline", "open", "compact", "small-keep", "turn-exactly", "three-way", "three-way-open"];
const cases = (process.env.PROGRESS_CASES ?? ALL_CASES.join(",")).split(",").map((c) => c.trim()).filter((c) => c !== "");
for (const c of cases) if (!ALL_CASES.includes(c)) throw new Error(`unknown case "${c}"; the cases are ${ALL_CASES.join(", ")}`);
const wanted = (name) => cases.includes(name);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const fileNote = (driver) => driver.executeScript("return (document.querySelector('main:not([hidden]) .file-note')?.textContent ?? '')");
const barShown = (driver) => driver.executeScript("return document.querySelector('main:not([hidden]) .transfer-bar') !== null");

// Clicked in the page: a toast or popup left over the menu would take a driver's click.
async function fileMenuItem(driver, title) {
  const file = await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']"));
  await driver.executeScript("arguments[0].click()", file);
  const item = await driver.wait(async () =>
    (await driver.findElements(By.xpath(`//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='${title}']]`)))[0], 10_000);
  // The page's own time of the click: the driver's round trips before it are not the page's.
  await driver.executeScript("window.barClickMs = window.barT0 === undefined ? undefined : Math.round(performance.now() - window.barT0); arguments[0].click()", item);
}

// Notes every change of the bar's text in the page from now on, with its time: an observer sees each state the
// page draws, however short, and "" when the bar goes.
const watchBar = (driver) => driver.executeScript(`
  window.barObserver?.disconnect();
  window.barClickMs = undefined;
  const t0 = performance.now();
  window.barT0 = t0;
  window.barTexts = [];
  const note = () => {
    const text = document.querySelector("main:not([hidden]) .transfer-bar .transfer-text")?.textContent ?? "";
    if ((window.barTexts.at(-1)?.text ?? "") !== text) window.barTexts.push({ ms: Math.round(performance.now() - t0), text });
  };
  window.barObserver = new MutationObserver(note);
  window.barObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  // The page's longest block from now on: the largest lateness of a 50 ms interval.
  clearInterval(window.barGapTimer);
  window.barGap = 0;
  let last = performance.now();
  window.barGapTimer = setInterval(() => {
    const now = performance.now();
    if (now - last - 50 > window.barGap) {
      window.barGap = now - last - 50;
      window.barGapEnd = now - t0;
    }
    last = now;
  }, 50);`);

async function report(driver, name) {
  const texts = await driver.executeScript("window.barObserver?.disconnect(); return window.barTexts;");
  const block = Math.round(await driver.executeScript("clearInterval(window.barGapTimer); return window.barGap;"));
  const blockEnd = Math.round(await driver.executeScript("return window.barGapEnd ?? 0"));
  // The workspace's own node views that were under way after the click: a request the engine is answering holds
  // the next one back, a transfer too.
  const views = await driver.executeScript(`return quorvantaTest.viewLog.filter((v) => v.at + v.ms >= window.barT0)
    .map((v) => Math.round(v.at - window.barT0) + " ms for " + Math.round(v.ms) + " ms")`);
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
  let stillAt = "";
  for (let k = 1; k < shown.length; k++) {
    if (shown[k].ms - shown[k - 1].ms <= still) continue;
    still = shown[k].ms - shown[k - 1].ms;
    stillAt = shown[k - 1].text.split("…")[1]?.trim() ?? "";
  }
  const end = texts.find((t, k) => k > 0 && t.text === "" && texts[k - 1].text !== "");
  const clicked = await driver.executeScript("return window.barClickMs ?? null");
  // An open's steps after its bytes: the engine holds the solve, then the workspace shows it.
  const marks = await driver.executeScript(`return performance.getEntriesByType("mark")
    .filter((m) => m.startTime >= window.barT0 && m.name.startsWith("quorvanta:solve-"))
    .map((m) => m.name.slice("quorvanta:".length) + " at " + Math.round(m.startTime - window.barT0) + " ms")`);
  // BAR_TEXTS=1: every text the bar showed, with its time.
  if (process.env.BAR_TEXTS === "1") console.log(`${name}: texts ${texts.map((t) => `${t.ms} ms "${t.text.split("…")[1]?.trim() ?? t.text}"`).join(", ")}`);
  if (!first) {
    console.log(`${name}: no bar seen (load ${load()})`);
    return;
  }
  console.log(`${name}: ${clicked !== null ? `clicked at ${clicked} ms; ` : ""}label at ${first.ms} ms "${first.text}"; label to amount ${amount ? amount.ms - first.ms : "never"} ms; ` +
    `label to size ${sized ? sized.ms - first.ms : "never"} ms; longest still ${still} ms${stillAt ? ` (at "${stillAt}")` : ""}; ${shown.length} texts; ` +
    `longest block ${block} ms (ended at ${blockEnd} ms); went back: ${back ? "yes" : "no"}; went short of 100 %: ${short.length ? JSON.stringify(short) : "none"}; last "${shown.at(-1).text}"${end ? ` gone at ${end.ms} ms` : ""}; ` +
    `${marks.length ? `${marks.join(", ")}; ` : ""}node views under way: ${views.length ? views.join(", ") : "none"} (load ${load()})`);
}

const memoryFact = (driver) => driver.executeScript(
  `return [...document.querySelectorAll("main:not([hidden]) div.fact")].find((f) => f.querySelector("dt")?.textContent === "Memory")?.querySelector("dd")?.textContent ?? ""`);
const iterationsOf = (status) => Number((/([0-9,]+) iterations?/.exec(status.replace(/ at [0-9,]+ iterations?/g, ""))?.[1] ?? "").replaceAll(",", ""));

/** A spot put in the setup and solved until its first figures, then stopped. */
async function solveFromSetup(driver, what) {
  const setup = await openSetup(driver);
  // The estimate comes after an edit; Solve before it would be taken for the draft before the edit.
  const line = () => setup.findElement(By.css(".memory-line, .build-line")).getText().catch(() => "");
  await driver.wait(async () => { const l = await line(); return l !== "" && !l.startsWith("Working out"); }, 600_000);
  // Solve is held while the estimate is worked out, and the estimate starts a pause after the last edit: a
  // click in that pause would be lost, so a click the setup did not take is made again.
  const setupShown = async () => (await driver.findElements(By.xpath("//*[@role='dialog' and @aria-label='Spot setup']"))).length > 0;
  const taken = async () => !(await setupShown()) || (await driver.findElements(button("Building…"))).length > 0;
  for (let attempt = 0; attempt < 5 && !(await taken()); attempt++) {
    await driver.sleep(500);
    await driver.wait(async () => { const l = await line(); return l !== "" && !l.startsWith("Working out"); }, 600_000);
    const solveButton = await setup.findElement(button("Solve this spot"));
    await driver.wait(() => solveButton.isEnabled(), 60_000);
    console.log(`${what}: ${await line()}`);
    await solveButton.click();
    await driver.wait(taken, 15_000).catch(() => {});
  }
  await waitStatus(driver, /^(Solving|Solved|Finished|Stopped) .*[1-9][0-9,]* iterations?/, 900_000);
  if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click().catch(() => {});
  await waitStatus(driver, /^(Stopped|Solved|Finished) /, 600_000);
  console.log(`${what}: ${await statusText(driver)}; memory ${await memoryFact(driver)} (load ${load()})`);
}

/** Keeps the solve on screen as the baseline from Compare, with the bar watched. */
async function keepAsBaseline(driver, name) {
  await driver.executeScript("arguments[0].click()", await driver.findElement(button("Compare")));
  const keep = await driver.wait(async () =>
    (await driver.findElements(By.xpath("//button[(normalize-space(.)='Keep this solve as the baseline' or normalize-space(.)='Keep this solve instead') and not(ancestor::main[@hidden])]")))[0], 20_000);
  await driver.wait(() => keep.isEnabled(), 60_000);
  await watchBar(driver);
  await driver.executeScript("arguments[0].click()", keep);
  // Kept once the bar has shown and gone, and the button is there again.
  await driver.wait(async () => (await driver.executeScript("return window.barTexts.length > 0")) && !(await barShown(driver)) &&
    (await driver.findElements(button("Keep this solve instead"))).length > 0 && (await driver.findElement(button("Keep this solve instead")).isEnabled()), 600_000);
  await report(driver, name);
  await driver.findElement(button("Strategy")).click().catch(() => {});
}

const driver = await openTimingWindow(program, pageFolder, server);
try {
  // BENCH_WINDOW=WIDTHxHEIGHT runs the cases in a window of that size.
  const size = /^(\d+)x(\d+)$/.exec(process.env.BENCH_WINDOW ?? "");
  if (size) await driver.manage().window().setRect({ width: Number(size[1]), height: Number(size[2]) });
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  console.log(`page ready (load ${load()}); cases: ${cases.join(", ")}`);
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

  const saved = async (note) => driver.wait(async () => (await fileNote(driver)).startsWith(note), 1_800_000);
  if (wanted("save")) {
    await watchBar(driver);
    await fileMenuItem(driver, "Save to keep solving");
    await saved("Saved progress.plosolve");
    await report(driver, '"Save to keep solving"');
  }

  if (wanted("baseline")) {
    try {
      await keepAsBaseline(driver, '"Keep this solve as the baseline"');
    } catch (e) {
      console.log(`"Keep this solve as the baseline": not reached (${e.message.split("\n")[0]})`);
    }
  }

  if (wanted("open")) {
    await watchBar(driver);
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    await driver.wait(async () => (await barShown(driver)), 60_000).catch(() => {});
    await driver.wait(async () => !(await barShown(driver)) && /^(Stopped|Solved) /.test(await statusText(driver)), 600_000);
    await report(driver, "an open of that save");
  }
  if (wanted("compact")) {
    await watchBar(driver);
    await fileMenuItem(driver, "Save for study");
    await saved("Saved study.plosolve");
    await report(driver, 'a compact "Save for study" of the example');
  }

  if (wanted("small-keep")) {
    // A small turn spot (the example's board, a few hundred hands a side), kept as the baseline.
    const setup = await openSetup(driver);
    await setup.findElement(button("Load example spot")).click();
    await driver.wait(async () => (await driver.findElement(By.id("setup-range-0")).getAttribute("value")).length > 0, 20_000);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h");
    const hands = Number(process.env.SMALL_KEEP_HANDS ?? 1100);
    const ranges = await smallRanges(driver, hands, "Qs|Jd|8h|7h");
    await pasteInto(driver, "setup-range-0", ranges[0]);
    await pasteInto(driver, "setup-range-1", ranges[1]);
    await solveFromSetup(driver, `a small turn spot (${hands} hands a side)`);
    // Kept as the baseline, not instead of the example's: Compare would first ask the engine for this spot's
    // node in the example's solve, and the keep would wait behind that (SMALL_KEEP_BESIDE=1 keeps it that way).
    if (process.env.SMALL_KEEP_BESIDE !== "1") {
      await driver.executeScript("arguments[0].click()", await driver.findElement(button("Compare")));
      const clear = await driver.wait(async () => (await driver.findElements(button("Clear the baseline")))[0], 3_000).catch(() => null);
      if (clear) {
        await driver.executeScript("arguments[0].click()", clear);
        await driver.wait(async () => (await driver.findElements(button("Keep this solve as the baseline"))).length > 0, 20_000);
      }
    }
    await keepAsBaseline(driver, `"Keep this solve as the baseline" of a small turn spot (${hands} hands a side)`);
  }

  if (wanted("turn-exactly")) {
    // A flop in buckets (the example's flop and ranges unless FLOP_HANDS cuts them: 504 MB in memory, kept in
    // 249 MB), then one turn solved exactly from it: the flop solve is kept first, with its bar.
    const setup = await openSetup(driver);
    await setup.findElement(button("Load example spot")).click();
    await driver.wait(async () => (await driver.findElement(By.id("setup-range-0")).getAttribute("value")).length > 0, 20_000);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h");
    const hands = process.env.FLOP_HANDS ? Number(process.env.FLOP_HANDS) : null;
    if (hands !== null) {
      const ranges = await smallRanges(driver, hands, "Qs|Jd|8h");
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
    }
    const spot = hands === null ? "the example's ranges" : `${hands} hands a side`;
    await solveFromSetup(driver, `a flop in buckets (${spot})`);
    for (let i = 0; i < 2; i++) {
      const checkAction = By.xpath("//div[@class='actions']/button[.//span[@class='action-label' and .='Check']]");
      await driver.wait(async () => (await driver.findElements(checkAction)).length > 0 && (await driver.findElement(checkAction)).isEnabled(), 60_000);
      await driver.findElement(checkAction).click();
      await driver.wait(async () => (await trailSteps(driver)).length === i + 1, 60_000);
    }
    await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Run-outs']")).click();
    await driver.wait(async () => (await driver.findElements(By.css(".runout-row[data-card='2c']"))).length > 0, 300_000);
    await driver.findElement(By.css(".runout-row[data-card='2c']")).click();
    await driver.wait(async () => (await trailSteps(driver)).length === 3, 60_000);
    const exact = await driver.wait(async () => {
      const found = await driver.findElements(button("Solve this turn exactly"));
      return found.length > 0 && (await found[0].isEnabled()) ? found[0] : null;
    }, 120_000);
    await watchBar(driver);
    await exact.click();
    // What the user sees while the flop solve is kept.
    if (await driver.wait(() => barShown(driver), 60_000).catch(() => false))
      writeFileSync(`${outFolder}/turn-keeping.png`, Buffer.from(await driver.takeScreenshot(), "base64"));
    await driver.wait(async () => (await driver.findElements(button("Back to the flop solve"))).length > 0, 900_000);
    await report(driver, `keeping the flop solve before an exact turn (${spot})`);
    if ((await driver.findElements(button("Stop"))).length) await driver.findElement(button("Stop")).click().catch(() => {});
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 600_000);
  }

  if (wanted("three-way")) {
    // Three seats of about 63,000 hands each on AsKd7c, bets of 33 % and 75 %, a raise of 100 %, three bets a
    // street, 15 strength levels: about 1.85 GB in the engine. The spot goes in as the stored draft.
    await driver.executeScript(`
      const t = quorvantaTest;
      const dead = t.parseCards("AsKd7c");
      const range = (f) => t.rangeFromFilter(f, dead, 100).text;
      const street = () => ({ bet: "33, 75", raise: "100" });
      localStorage.setItem("quorvanta.spot.v1", JSON.stringify({
        board: "AsKd7c", pot: 10, stack: 100, bigBlind: 1, names: ["SB", "BB"], situation: null,
        ranges: [range("Q"), range("J")], sizes: [[street(), street(), street()], [street(), street(), street()]],
        maxRaises: 3, allinThreshold: 0.15, rakePct: 0, rakeCap: 0, targetPct: 0.05, maxIterations: 1000,
        buckets: 15, texture: "none", turnExact: false, players: 3, third: { name: "BTN", range: range("T") } }));`);
    await driver.navigate().refresh();
    await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
    await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 60_000);
    await driver.executeScript("arguments[0].click()", await driver.findElement(button("Postflop")));
    await solveFromSetup(driver, "a three-player flop");
    await watchBar(driver);
    await fileMenuItem(driver, "Save to keep solving");
    await saved("Saved threeway.plosolve");
    await driver.sleep(2_000);
    await report(driver, '"Save to keep solving" of a three-player flop');
  }

  if (wanted("three-way-open")) {
    await watchBar(driver);
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    await driver.wait(async () => (await barShown(driver)), 60_000).catch(() => {});
    // With OPEN_SHOT=1, what the user sees half-way through (BENCH_WINDOW sizes it); taking it holds the page for
    // a moment, which then counts in the longest block.
    const barText = () => driver.executeScript("return document.querySelector('main:not([hidden]) .transfer-bar .transfer-text')?.textContent ?? ''");
    if (process.env.OPEN_SHOT === "1") await driver.wait(async () => / ([4-9]\d|100) %|^$/.test(await barText()), 600_000);
    if (process.env.OPEN_SHOT === "1" && / [4-9]\d %/.test(await barText())) writeFileSync(`${outFolder}/three-way-opening.png`, Buffer.from(await driver.takeScreenshot(), "base64"));
    await driver.wait(async () => !(await barShown(driver)) && /^(Stopped|Solved) /.test(await statusText(driver)), 240_000)
      .catch(async () => console.log(`the open did not end: status "${await statusText(driver)}"`));
    // The work that follows the answer counts too.
    await driver.sleep(2_000);
    await report(driver, "an open of the three-player save");
    writeFileSync(`${outFolder}/three-way-opened.png`, Buffer.from(await driver.takeScreenshot(), "base64"));
  }
} catch (e) {
  console.log(`stopped: ${e.name} ${e.message.split("\n")[0]} (load ${load()})`);
  const shot = await driver.takeScreenshot().catch(() => "");
  if (shot) writeFileSync(`${outFolder}/stopped.png`, Buffer.from(shot, "base64"));
  process.exitCode = 1;
} finally {
  await driver.quit().catch(() => {});
}
