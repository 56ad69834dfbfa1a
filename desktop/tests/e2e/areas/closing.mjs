// Closing the program while a save runs: SIGTERM (a logout, a shutdown, `kill`) ends the program with status 0, and
// its save's folder, read before any new start could sweep it, holds no part file and no note of one for the next
// start, and the file the save was to replace whole (or the new save whole, where the close came once the whole
// file was in). Each step ends its program, so each has a window of its own.
import { existsSync, readdirSync, readFileSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { basename, dirname } from "node:path";
import { button, By, check, enginePids, fileMenuItem, files, iterationsOf, largeSolve, loadStretch, openSetup, ourProcesses, program, programExit, reloadPage, solveExampleToFirstFigures, statusText, step, waitStatus } from "../harness.mjs";

// The file each save writes over.
const closedSolve = `${files}/closed.plosolve`;
const notes = () => `${process.env.XDG_DATA_HOME}/quorvanta/unfinished-saves`;

/** The part files for `target` in its folder (the desktop program's and the engines' share one rule of names). */
function partsOf(target) {
  const prefix = `${basename(target)}.`;
  const ours = (name) => name.startsWith(prefix) && /^[0-9a-f]{16}\.part$/.test(name.slice(prefix.length));
  const here = readdirSync(dirname(target)).filter(ours);
  const noted = existsSync(notes()) ? readdirSync(notes()).filter(ours) : [];
  return { here, noted };
}

const sizeOf = (path) => {
  try {
    return statSync(path).size;
  } catch {
    return -1;
  }
};

/** Polls `test` without the driver until it holds or the time (stretched with the load) is up. */
async function until(test, ms, every = 5) {
  const end = Date.now() + ms * loadStretch();
  for (;;) {
    if (test()) return true;
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, every));
  }
}

const transferText = (driver) =>
  driver.executeScript("return (document.querySelector('main:not([hidden]) .transfer-bar .transfer-text')?.textContent ?? '')");

// Where in the save the close comes (per cent of the file, by the size its bar names, in its part file): 0 as soon
// as its first MiB is; 100 once all of it is, while the save's thread syncs it to disk, which takes it the longest
// to leave (without the close's wait the program ended first: 2 runs of 3 left their part file). Each step has its
// own; the bench sets it for all (E2E_CLOSE_AT_PERCENT).
const closeAt = (own) => Number(process.env.E2E_CLOSE_AT_PERCENT ?? own);

/**
 * Waits until the save to `target` just begun has `percent` of its file in its part file: the part file's name, the
 * bar's text and the size it names (MB), or no name when the save ended first.
 */
async function saveAt(driver, target, percent) {
  const pathOf = (name) => `${dirname(target)}/${name}`;
  // The part file is watched here, without the driver's round trips, which a fast save could outlast.
  let part = "";
  await until(() => (part = partsOf(target).here.find((name) => sizeOf(pathOf(name)) >= 1 << 20) ?? "") !== "", 120_000, 2);
  let bar = part === "" ? "" : await transferText(driver);
  // The bar names the file's size once the engine has announced it.
  const sizeNamed = (text) => Number(/ of ([0-9,]+) MB\)/.exec(text)?.[1]?.replaceAll(",", "") ?? NaN);
  if (percent > 0 && part !== "") {
    await driver.wait(async () => Number.isFinite(sizeNamed((bar = await transferText(driver)))), 10_000).catch(() => {});
    // At 100 the whole file: the size the bar names is rounded to a MB.
    const total = sizeNamed(bar);
    const bytes = Math.min(percent / 100, 1 - 0.5 / total) * total * 1e6;
    await until(() => sizeOf(pathOf(part)) < 0 || sizeOf(pathOf(part)) >= bytes, 120_000, 1);
  }
  return { part: part !== "" && sizeOf(pathOf(part)) > 0 ? part : "", bar, totalMB: sizeNamed(bar) };
}

/**
 * "Save to keep solving" of the solve on screen over a good file at `target`, and SIGTERM to the program once
 * `percent` of the file is in the save's part file under its bar: the program's exit status, and the folder right
 * after it.
 */
async function closeDuringSave(driver, target, what, percent) {
  const good = Buffer.from(`the good ${basename(target)} from before the close\n`);
  writeFileSync(target, good);
  const before = partsOf(target);
  check(`no part file for ${basename(target)} before the save`, before.here.length === 0 && before.noted.length === 0,
    [...before.here, ...before.noted].join(", "));
  const self = ourProcesses().find((p) => p.name === "quorvanta" && readlinkSync(`/proc/${p.pid}/exe`) === program);
  if (!self) throw new Error("the program this run started is not found");
  const engines = enginePids();

  let at = percent;
  await fileMenuItem(driver, "Save to keep solving");
  let { part, bar, totalMB } = await saveAt(driver, target, at);
  if (part === "" && at > 0) {
    // A quick disk may sync the whole file before the close finds it there: saved again, closed at its first MiB.
    console.log(`INFO ${what}: the save ended before the close found ${at} % of it in its part file; saved again`);
    await driver.wait(async () => (await transferText(driver)) === "", 120_000).catch(() => {});
    writeFileSync(target, good);
    at = 0;
    await fileMenuItem(driver, "Save to keep solving");
    ({ part, bar, totalMB } = await saveAt(driver, target, at));
  }
  const written = sizeOf(`${dirname(target)}/${part}`);
  const told = performance.now();
  if (part !== "") process.kill(self.pid, "SIGTERM");
  check(`${what}: the save was under way, its bar shown and ${at} % of it in its part file, when the program was told to end`,
    written > 0 && bar.startsWith(`Saving ${basename(target)}… `), `${part} at ${written} bytes, bar "${bar}"`);
  if (part === "") return;

  // How it ended, as soon as it has: nothing has started since that could sweep the folder.
  const ended = await until(() => existsSync(programExit), 60_000, 2);
  const exitMs = performance.now() - told;
  const status = ended ? readFileSync(programExit, "utf8").trim() : "not ended";
  const left = partsOf(target);
  check(`${what}: the program ends with status 0`, status === "0", status);
  check(`${what}: no part file is left in the save's folder, nor a note of one for the next start`,
    left.here.length === 0 && left.noted.length === 0, `in the folder: ${left.here.join(", ")}; noted: ${left.noted.join(", ")}`);
  // Closed with the whole file in, the save may have finished within the close's wait: the target is then the
  // whole new save.
  const now = readFileSync(target);
  const finished = at > 0 && now.length >= totalMB * 1e6 * 0.99 && now.length > 12 && (() => {
    try {
      return JSON.parse(now.subarray(12, 12 + now.readUInt32LE(8)).toString("utf8")).compact === false;
    } catch {
      return false;
    }
  })();
  check(`${what}: the file the save was to replace is byte for byte as it was${at > 0 ? ", or the whole new save" : ""}`,
    now.equals(good) || finished, `${now.length} bytes${finished ? ": the new save, whole" : now.equals(good) ? ": as it was" : ""}`);
  await until(() => engines.every((pid) => !existsSync(`/proc/${pid}`)), 10_000);
  const alive = engines.filter((pid) => existsSync(`/proc/${pid}`));
  check(`${what}: no engine outlives the program`, alive.length === 0, alive.join(", "));
  console.log(`INFO close during ${what} at ${at} %: exit ${exitMs.toFixed(0)} ms after SIGTERM, ${(written / 1e6).toFixed(1)} MB in the part file, ` +
    `the target ${finished ? "the new save" : now.equals(good) ? "as it was" : "changed"} ` +
    `(load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")})`);
}

// Each step's save dialog is answered twice: a save that ended before its close is made again.
// The third start's large save when it ran (a whole run): opened, it is a solve of a few hundred MB to save.
const largeSaved = () => existsSync(largeSolve) && statSync(largeSolve).size > 100e6;

export default [
  step("a close during a save: Save to keep solving", async ({ driver }) => {
    await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
    await driver.findElement(button("Postflop")).click();
    if (largeSaved()) {
      await fileMenuItem(driver, "Open a Quorvanta solve…");
    } else {
      // Run alone: the example's full-range turn, solved to its first figures.
      await solveExampleToFirstFigures(driver);
    }
    await driver.wait(async () => /^(Stopped|Solved|Finished) /.test(await statusText(driver)) && iterationsOf(await statusText(driver)) > 0 &&
      (await transferText(driver)) === "", 300_000);
    await closeDuringSave(driver, closedSolve, '"Save to keep solving"', closeAt(100));
  }, { window: 4, endsProgram: true, answers: () => (largeSaved() ? [largeSolve, closedSolve, closedSolve] : [closedSolve, closedSolve]) }),

  // The three-way engine writes its save itself (operation 96): its part file goes once the engine is gone.
  step("a close during a save: a three-player save", async ({ driver }) => {
    // Three seats of about 63,000 hands on AsKd7c, one bet and one raise size, three bets a street, 15 strength
    // levels: about 500 MB in the engine and in its file.
    // The page's test hooks come once its fonts are in.
    await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
    const draft = await driver.executeScript(`
      const t = quorvantaTest;
      const dead = t.parseCards("AsKd7c");
      const range = (f) => t.rangeFromFilter(f, dead, 100).text;
      const street = () => ({ bet: "50", raise: "100" });
      return JSON.stringify({
        board: "AsKd7c", pot: 10, stack: 100, bigBlind: 1, names: ["SB", "BB"], situation: null,
        ranges: [range("Q"), range("J")], sizes: [[street(), street(), street()], [street(), street(), street()]],
        maxRaises: 3, allinThreshold: 0.15, rakePct: 0, rakeCap: 0, targetPct: 0.05, maxIterations: 1000,
        buckets: 15, texture: "none", turnExact: false, players: 3, third: { name: "BTN", range: range("T") } });`);
    await reloadPage(driver, draft);
    const setup = await openSetup(driver);
    // Solve is held until the spot's estimate is worked out.
    await driver.wait(async () => /^Needs /.test(await setup.findElement(By.css(".memory-line, .build-line")).getText().catch(() => "")), 600_000);
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^(Solving|Stopped|Finished|Solved) .*[1-9][0-9,]* iterations?/, 900_000);
    if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 300_000);
    await closeDuringSave(driver, closedSolve, "a three-player save", closeAt(0));
  }, { window: 5, endsProgram: true, answers: [closedSolve, closedSolve] }),
];
