// Saving and opening a large three-player solve in the real window, with the
// web process's resident memory sampled while the solve is opened (see
// transfer_timing.sh; run by hand, not in CI).
//
// Legs: the File menu's "Save to keep solving" and "Open a Quorvanta solve…"
// (the engine writes and reads the file itself), then the client's own
// transfer through the page (the solve read back in pieces into the page and
// sent again in pieces), the path a window without file services would take
// (THROUGH_PAGE=0 leaves that leg out).
import { existsSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { isEngine, isWebProcess, processesUnder, residentKiB } from "./processes.mjs";
import { openTimingWindow, webdriver } from "./timing_window.mjs";

const [program, pageFolder, server, solvePath] = process.argv.slice(2);
const { By } = webdriver(pageFolder);
const MB = 1e6;
const MiB = 1024 * 1024;

// The spot: three ranges of about 63,000 hands, one bet and one raise size, three bets a street,
// 15 strength levels: about 500 MB in the engine and in its file.
const SPOT = { bet: "50", raise: "100", maxRaises: 3, stack: 100, buckets: 15, filters: ["Q", "J", "T"] };

/** The window's web process and engines. */
const ourProcesses = () => {
  const under = processesUnder(program);
  return { web: under.filter(isWebProcess).map((p) => p.pid), engine: under.filter(isEngine).map((p) => p.pid) };
};

/** Samples the resident memory of the given processes every 50 ms until stopped: the most seen, per process. */
function sampler(pids) {
  const most = new Map(pids.map((p) => [p, 0]));
  const read = () => {
    for (const p of pids) {
      most.set(p, Math.max(most.get(p), residentKiB(p)));
    }
  };
  read();
  const timer = setInterval(read, 50);
  return () => {
    clearInterval(timer);
    read();
    return most;
  };
}

const statusText = (driver) =>
  driver.executeScript(`
    const bar = document.querySelector("main[aria-label='Postflop'] .solve-status, main[aria-label='Postflop'] .solve-bar .busy");
    return bar ? [...bar.querySelectorAll("*")].filter((e) => e.children.length === 0).map((e) => e.textContent.trim()).filter(Boolean).join(" ") : "";`);
const iterationsOf = (status) => Number((/([0-9,]+) iterations?/.exec(status)?.[1] ?? "").replaceAll(",", ""));
const button = (name) => By.xpath(`//button[normalize-space(.)='${name}' and not(ancestor::main[@hidden])]`);
async function fileMenuItem(driver, title) {
  await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']")).click();
  await driver.findElement(By.xpath(`//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='${title}']]`)).click();
}
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;

const driver = await openTimingWindow(program, pageFolder, server);
try {
  // The page's test hooks exist once its fonts are in, which a loaded machine takes a while to reach.
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  // The spot goes in as the stored draft, so the setup opens with it.
  await driver.executeScript(`
    const t = quorvantaTest;
    const s = arguments[0];
    const dead = t.parseCards("AsKd7c");
    const range = (f) => t.rangeFromFilter(f, dead, 100).text;
    const street = () => ({ bet: s.bet, raise: s.raise });
    localStorage.setItem("quorvanta.spot.v1", JSON.stringify({
      board: "AsKd7c", pot: 10, stack: s.stack, bigBlind: 1, names: ["SB", "BB"], situation: null,
      ranges: [range(s.filters[0]), range(s.filters[1])], sizes: [[street(), street(), street()], [street(), street(), street()]],
      maxRaises: s.maxRaises, allinThreshold: 0.15, rakePct: 0, rakeCap: 0, targetPct: 0.05, maxIterations: 1000,
      buckets: s.buckets, texture: "none", turnExact: false, players: 3, third: { name: "BTN", range: range(s.filters[2]) } }));`, SPOT);
  await driver.navigate().refresh();
  await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
  // A fresh profile greets the user first.
  const welcome = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog' and @aria-label='Getting started']")))[0], 5_000).catch(() => null);
  if (welcome) await welcome.findElement(By.xpath(".//button[normalize-space(.)='Start']")).click();
  await driver.findElement(button("Postflop")).click();
  const setup = async () => (await driver.findElements(By.xpath("//*[@role='dialog' and @aria-label='Spot setup']")))[0];
  if (!(await setup())) await driver.findElement(button("Edit spot")).click();
  const drawer = await driver.wait(setup, 10_000);
  // Solve waits for the spot's estimate.
  const buildLine = () => drawer.findElement(By.css(".memory-line, .build-line")).getText().catch(() => "");
  await driver.wait(async () => !(await buildLine()).startsWith("Working out"), 600_000);
  console.log(`build line: ${await buildLine()}`);
  const buildStarted = Date.now();
  await drawer.findElement(button("Solve this spot")).click();
  await driver.wait(async () => /^Solving .*[1-9][0-9,]* iterations?/.test(await statusText(driver)), 600_000);
  console.log(`built and first iterations after ${Date.now() - buildStarted} ms: ${await statusText(driver)}`);
  await driver.sleep(10_000);
  await driver.findElement(button("Stop")).click();
  await driver.wait(async () => /^(Stopped|Finished)/.test(await statusText(driver)), 120_000);
  const stopped = await statusText(driver);
  console.log(`stopped: ${stopped}`);
  const memoryFact = await driver.executeScript(`return [...document.querySelectorAll("div.fact")].find((f) => f.querySelector("dt")?.textContent === "Memory")?.querySelector("dd")?.textContent ?? ""`);
  console.log(`the facts' memory: ${memoryFact}`);

  // Save through the File menu: the engine writes the file, and the page shows its progress. The bar's texts are
  // noted in the page every 20 ms, since a driver's round trip may outlast a state.
  await driver.executeScript(`
    const t0 = performance.now();
    window.saveTexts = [];
    window.saveWatch = setInterval(() => {
      const text = document.querySelector("main:not([hidden]) .transfer-bar .transfer-text")?.textContent;
      if (text && window.saveTexts.at(-1)?.text !== text) window.saveTexts.push({ ms: Math.round(performance.now() - t0), text });
    }, 20);`);
  const saveStarted = Date.now();
  await fileMenuItem(driver, "Save to keep solving");
  const fileButtonBack = async () =>
    (await driver.findElements(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']"))).length > 0;
  let shot = false;
  await driver.wait(async () => {
    if (!shot && (await driver.executeScript(`return window.saveTexts.some((t) => / \\d+ % \\(/.test(t.text))`))) {
      shot = true;
      writeFileSync(join(dirname(solvePath), "three-way-save-progress.png"), Buffer.from(await driver.takeScreenshot(), "base64"));
    }
    return existsSync(solvePath) && (await fileButtonBack());
  }, 1_800_000);
  const saveMs = Date.now() - saveStarted;
  const texts = await driver.executeScript(`clearInterval(window.saveWatch); return window.saveTexts;`);
  const size = statSync(solvePath).size;
  const errors = async () => Promise.all((await driver.findElements(By.css(".step-error"))).map((e) => e.getText()));
  console.log(`save: ${size} bytes (${(size / MB).toFixed(1)} MB) in ${saveMs} ms = ${(size / MB / (saveMs / 1000)).toFixed(1)} MB/s ${(await errors()).join(" ")}`);
  const firstPercent = texts.find((t) => / \d+ % \(/.test(t.text));
  console.log(`  the bar: ${texts.length} texts; first "${texts[0]?.text ?? ""}" at ${texts[0]?.ms ?? "-"} ms, ` +
    `first in per cent "${firstPercent?.text ?? ""}" at ${firstPercent?.ms ?? "-"} ms, last "${texts.at(-1)?.text ?? ""}"`);

  // Open through the File menu, sampling resident memory from the click until the solve is back.
  const procs = ourProcesses();
  const webBefore = procs.web.map(residentKiB);
  const stop = sampler([...procs.web, ...procs.engine]);
  const openStarted = Date.now();
  await fileMenuItem(driver, "Open a Quorvanta solve…");
  await driver.wait(async () => (await errors()).length > 0 || !/^(Stopped|Finished) /.test(await statusText(driver)), 60_000).catch(() => {});
  await driver.wait(async () => (await errors()).length > 0 || /^(Stopped|Finished|Solved) /.test(await statusText(driver)), 1_800_000);
  const openMs = Date.now() - openStarted;
  const most = stop();
  const reopened = await statusText(driver);
  console.log(`open: ${(size / MB).toFixed(1)} MB in ${openMs} ms = ${(size / MB / (openMs / 1000)).toFixed(1)} MB/s; ${reopened} ${(await errors()).join(" ")}` +
    ` (iterations ${iterationsOf(reopened) === iterationsOf(stopped) ? "kept" : `${iterationsOf(stopped)} before`})`);
  procs.web.forEach((p, i) => console.log(`  web process ${p}: ${mib(webBefore[i])} before the open, at most ${mib(most.get(p))} during it (+${mib(most.get(p) - webBefore[i])})`));
  procs.engine.forEach((p) => console.log(`  engine ${p}: at most ${mib(most.get(p))} during the open`));

  if (process.env.THROUGH_PAGE !== "0") {
    // The same solve through the page: read back into the page in 32 MiB pieces, then sent again in pieces.
    // Memory is sampled while it is sent, against the web process before the page held the solve.
    const webBase = procs.web.map(residentKiB);
    const back = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const c = quorvantaTest.threeWay;
      const a = performance.now();
      c.save(false).then((bytes) => { window.heldSolve = bytes; done({ n: bytes.length, ms: performance.now() - a }); }, (e) => done({ error: String(e) }));`);
    if (back.error) throw new Error(back.error);
    const webHolding = procs.web.map(residentKiB);
    const stop2 = sampler(procs.web);
    const sent = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const c = quorvantaTest.threeWay;
      const a = performance.now();
      c.load(c.config, window.heldSolve, 0).then(() => { window.heldSolve = null; done({ ms: performance.now() - a }); }, (e) => done({ error: String(e) }));`);
    const most2 = stop2();
    if (sent.error) throw new Error(sent.error);
    console.log(`through the page: ${back.n} bytes read back in ${back.ms.toFixed(0)} ms = ${(back.n / MB / (back.ms / 1000)).toFixed(1)} MB/s, ` +
      `sent in ${sent.ms.toFixed(0)} ms = ${(back.n / MB / (sent.ms / 1000)).toFixed(1)} MB/s`);
    procs.web.forEach((p, i) => console.log(`  web process ${p}: ${mib(webBase[i])} before, ${mib(webHolding[i])} holding the solve, at most ${mib(most2.get(p))} while sending it ` +
      `(+${mib(most2.get(p) - webBase[i])} over before; the solve is ${mib(back.n / 1024)}, a piece 32 MiB)`));
  }
} finally {
  await driver.quit().catch(() => {});
}
