// One part of page_memory.sh in a fresh window: requests, handovers or histories.
import { readFileSync, writeFileSync } from "node:fs";
import { isEngine, isWebProcess, processesUnderPid } from "../desktop/tests/e2e/processes.mjs";
import { openTimingWindow, webdriver } from "../desktop/tests/e2e/timing_window.mjs";

const [part, program, pageFolder, server, driverPidArg] = process.argv.slice(2);
const driverPid = Number(driverPidArg);
const { By, Key } = webdriver(pageFolder);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => `${v.toFixed(2)} ms`;

// The window's web process (under the program this driver started): resident and proportional set, MiB.
function webMemory() {
  const web = processesUnderPid(driverPid).filter(isWebProcess);
  let rss = 0;
  let pss = 0;
  for (const p of web) {
    try {
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p.pid}/status`, "utf8"))?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p.pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
    } catch {
      // Gone.
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}
const memText = (m) => `${m.rss.toFixed(0)} MiB resident (Pss ${m.pss.toFixed(0)} MiB)`;
// The lowest resident size seen over `seconds`, read every 2 s: the web view collects its garbage on its own time.
async function lowestOver(driver, seconds) {
  let low = webMemory();
  for (let t = 0; t < seconds; t += 2) {
    await driver.sleep(2000);
    const now = webMemory();
    if (now.rss < low.rss) low = now;
  }
  return low;
}

const button = (name) => By.xpath(`//button[normalize-space(.)='${name}' and not(ancestor::main[@hidden])]`);
const dialogNamed = (name) => By.xpath(`//*[@role='dialog' and @aria-label='${name}']`);
// Clicked in the page: a first start's welcome may lie over the window's buttons.
const click = (element) => driver.executeScript("arguments[0].click()", element);
const inPage = (driver, read, ...args) => driver.executeScript(`return (${read})(...arguments)`, ...args);

// The page's longest blocks: a 50 ms interval's late firings, and long tasks where the web view reports them.
const GAP_RECORDER = () => {
  const g = { max: 0, longTask: 0, supported: false };
  window.quorvantaGaps = g;
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    g.max = Math.max(g.max, now - last - 50);
    last = now;
  }, 50);
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) g.longTask = Math.max(g.longTask, e.duration);
    }).observe({ type: "longtask", buffered: false });
    g.supported = true;
  } catch {
    // Not offered by this web view.
  }
};
const resetGaps = (driver) => inPage(driver, () => {
  window.quorvantaGaps.max = 0;
  window.quorvantaGaps.longTask = 0;
});
const readGaps = (driver) => inPage(driver, () => ({ ...window.quorvantaGaps }));

const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  if (part !== "requests") {
    // No example solve running beside the figures: a setup kept from an earlier start, as every start after the
    // first has, brings the page back without solving.
    await driver.executeAsyncScript(`const done = arguments[0]; quorvantaTest.exampleSpot().then((d) => { localStorage.setItem("quorvanta.spot.v1", JSON.stringify(d)); done(); });`);
    await driver.navigate().refresh();
    await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
    // A first start greets the user; the welcome is closed as they would.
    const welcome = await driver.wait(async () => (await driver.findElements(dialogNamed("Getting started")))[0], 10_000).catch(() => null);
    if (welcome) await click(await welcome.findElement(By.xpath(".//button[normalize-space(.)='Start']")));
  }
  if (part === "requests") await requests(false);
  else if (part === "alone") await requests(true);
  else if (part === "handovers") await handovers();
  else if (part === "histories") await histories();
  else throw new Error(`unknown part ${part}`);
} finally {
  await driver.quit().catch(() => {});
}

// CPU milliseconds so far of the main threads of the window's processes (found under this script's driver), of
// the whole web process and of its engines: what a request's round costs in work, which the machine's load hardly
// moves, where its time in the page is mostly waiting for a core.
function mainThreadsCpuMs() {
  const tick = 100; // USER_HZ on Linux
  const cpu = { web: 0, program: 0, engines: 0, webAll: 0 };
  const msOf = (path) => {
    const stat = readFileSync(path, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return ((Number(f[11]) + Number(f[12])) * 1000) / tick;
  };
  for (const p of processesUnderPid(driverPid)) {
    const kind = isWebProcess(p) ? "web" : isEngine(p) ? "engines" : p.name === "quorvanta" ? "program" : null;
    if (!kind) continue;
    try {
      cpu[kind] += msOf(kind === "engines" ? `/proc/${p.pid}/stat` : `/proc/${p.pid}/task/${p.pid}/stat`);
      // The page's own work beside the requests (its workers, the web view's threads), not only its main thread.
      if (kind === "web") cpu.webAll += msOf(`/proc/${p.pid}/stat`);
    } catch {
      // Gone.
    }
  }
  return cpu;
}

// 200 preflop `system` requests from the page: as soon as the example's solve begins on a first start, or (alone)
// on a page brought back from a kept setup with nothing solving beside them.
async function requests(alone) {
  // Each batch timed whole: the page's clock is coarse (whole milliseconds in this web view). Started in the page
  // at once, so the welcome can be closed while it waits for the example's solve to begin.
  await driver.executeScript(`
    const t = quorvantaTest;
    const begun = () => ${alone ? "true" : 'performance.getEntriesByName("quorvanta:built").length > 0'};
    (async () => {
      while (!begun()) await new Promise((r) => setTimeout(r, 5));
      window.quorvantaRequesting = true;
      const each = [];
      for (let b = 0; b < 10; b++) {
        const s = performance.now();
        for (let i = 0; i < 20; i++) await t.postPreflop(22);
        each.push((performance.now() - s) / 20);
      }
      return each;
    })().then((each) => { window.quorvantaBatches = each; }, (e) => { window.quorvantaBatches = { error: String(e) }; });`);
  if (!alone) {
    const welcome = await driver.wait(async () => (await driver.findElements(dialogNamed("Getting started")))[0], 5_000).catch(() => null);
    if (welcome) await click(await welcome.findElement(By.xpath(".//button[normalize-space(.)='Start']")));
  }
  await driver.wait(() => driver.executeScript("return window.quorvantaRequesting === true"), 300_000, undefined, 5);
  const before = mainThreadsCpuMs();
  const batches = await driver.wait(() => driver.executeScript("return window.quorvantaBatches ?? null"), 300_000, undefined, 5);
  const after = mainThreadsCpuMs();
  if (batches.error) throw new Error(batches.error);
  const each = (k) => `${((after[k] - before[k]) / 200).toFixed(2)} ms`;
  console.log(`op 22 from the page ${alone ? "alone" : "beside the example's solve"} (load ${load()}): median of the batches ${ms(median(batches))} a request; ` +
    `batches of 20: ${batches.map((x) => x.toFixed(2)).join(" ")} ms a request`);
  // Whole clock ticks (10 ms) over about 200 requests: a figure to 0.05 ms a request.
  console.log(`  CPU a request, main threads: web process ${each("web")}, desktop program ${each("program")}; engines (all threads) ${each("engines")}; web process (all threads) ${each("webAll")}`);
}

async function quickHeadsUpSolve() {
  await click(await driver.findElement(button("Preflop")));
  const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
  if ((await pane.findElements(By.xpath(".//aside[@aria-label='Spot setup']"))).length === 0) await click(await pane.findElement(button("Edit spot")));
  const drawer = await pane.findElement(By.xpath(".//aside[@aria-label='Spot setup']"));
  await inPage(driver, () => {
    const field = document.getElementById("pf-stack");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "20");
    field.dispatchEvent(new Event("input", { bubbles: true }));
    field.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await click(await drawer.findElement(By.xpath(".//div[@aria-label='Accuracy']/button[normalize-space(.)='Quick']")));
  await driver.wait(async () => (await drawer.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 60_000);
  await click(await drawer.findElement(button("Solve this spot")));
  await driver.wait(async () => (await inPage(driver, () => document.querySelectorAll("main[aria-label='Preflop'] .hand-column").length)) >= 2, 120_000);
  await driver.sleep(20_000);
  await click(await pane.findElement(button("Stop")));
  await driver.sleep(2_000);
  return pane;
}

// Three hand-overs of the limped pot to the flop AsKh7c.
async function handovers() {
  const pane = await quickHeadsUpSolve();
  await inPage(driver, GAP_RECORDER);
  // The first look at Postflop draws it once; the figure before is taken with both workspaces drawn.
  await click(await driver.findElement(button("Postflop")));
  await driver.sleep(3_000);
  await click(await driver.findElement(button("Preflop")));
  const before = await lowestOver(driver, 10);
  console.log(`web process before (load ${load()}): ${memText(before)}`);
  for (let n = 1; n <= 3; n++) {
    let panel = (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0];
    if (!panel) {
      const limp = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Follow Call']")))[0], 30_000);
      await click(limp);
      const toFlop = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Pick a flop and solve it from this line']")))[0], 20_000);
      await click(toFlop);
      panel = await driver.wait(async () => (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0], 20_000);
      await driver.wait(async () => (await panel.findElements(By.css(".fact"))).length >= 4, 20_000);
    }
    const open = By.xpath(".//button[starts-with(normalize-space(.), 'Open ') and contains(., 'in Postflop')]");
    if ((await panel.findElements(open)).length === 0) {
      for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) await click(await panel.findElement(By.xpath(`.//button[@aria-label='${name}']`)));
    }
    await driver.sleep(1_000);
    await resetGaps(driver);
    const from = Date.now();
    await click(await panel.findElement(open));
    await driver.wait(async () => (await inPage(driver, () => document.getElementById("setup-pot")?.value)) === "2" &&
      (await inPage(driver, () => [...document.querySelectorAll("[role='dialog'][aria-label='Spot setup'] .range-count")].map((e) => e.textContent)))
        .every((c) => /^[0-9,]+ hands$/.test(c) && c !== "0 hands"), 120_000);
    const filled = Date.now() - from;
    const after = await lowestOver(driver, 20);
    const gaps = await readGaps(driver);
    console.log(`hand-over ${n} (load ${load()}): setup filled in ${filled} ms; longest block ${gaps.max.toFixed(0)} ms` +
      `${gaps.supported ? `, longest task ${gaps.longTask.toFixed(0)} ms` : ""}; web process 20 s after: ${memText(after)}`);
    // SHOTS=folder keeps a picture of the setup after each hand-over (at 1024 x 680 after the last).
    if (process.env.SHOTS) {
      if (n === 3) await driver.manage().window().setRect({ width: 1024, height: 680 });
      writeFileSync(`${process.env.SHOTS}/hand-over-${n}.png`, Buffer.from(await driver.takeScreenshot(), "base64"));
      if (n === 3) await driver.manage().window().setRect({ width: 1440, height: 900 });
    }
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await click(await driver.findElement(button("Preflop")));
    await driver.sleep(1_000);
  }
  const idle = await lowestOver(driver, 30);
  console.log(`web process after 30 s more (load ${load()}): ${memText(idle)}`);
}

// Four opens of a file of 25,000 hands.
async function histories() {
  await click(await driver.findElement(button("Postflop")));
  const hand = /CO_VS_BB = `([^`]*)`/.exec(readFileSync(`${pageFolder}/src/handHistory/fixtures.ts`, "utf8"))[1];
  // The file's bytes are made once in the page and handed out as the host's reads would.
  await inPage(driver, (hand) => {
    const text = Array.from({ length: 25_000 }, (_, i) => hand.replace("#240001", `#${240_001 + i}`)).join("\n\n");
    const bytes = new TextEncoder().encode(text);
    const files = window.quorvantaFiles;
    window.quorvantaFileBytes = bytes.length;
    files.chooseOpenFile = async () => "/tmp/hands.txt";
    files.readFile = async (_, offset, most) => bytes.slice(offset, offset + most);
  }, hand);
  await driver.sleep(2_000);
  const start = await lowestOver(driver, 10);
  console.log(`web process with the file's bytes made in the page (load ${load()}): ${memText(start)}; ${await inPage(driver, () => window.quorvantaFileBytes)} bytes`);
  const allKeys = [];
  for (let n = 1; n <= 4; n++) {
    await click(await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']")));
    await click(await driver.findElement(By.xpath("//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='From a hand history…']]")));
    const dialog = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history")))[0], 10_000);
    const opened = Date.now();
    await click(await dialog.findElement(button("Open a file…")));
    const listed = () => inPage(driver, () => document.querySelector("[role=dialog] .hand-pick")?.textContent ?? "");
    await driver.wait(async () => /25,?000/.test(await listed()), 120_000);
    const openMs = Date.now() - opened;
    await driver.sleep(2_000);
    const open = webMemory();
    await inPage(driver, () => {
      const box = document.querySelector("[role=dialog] textarea");
      window.quorvantaKeyMs = [];
      let down = 0;
      box.addEventListener("keydown", () => { down = performance.now(); });
      box.addEventListener("input", () => {
        requestAnimationFrame(() => setTimeout(() => window.quorvantaKeyMs.push(performance.now() - down)));
      }, { capture: true });
      box.focus();
    });
    for (const key of "abcde") {
      const had = await inPage(driver, () => window.quorvantaKeyMs.length);
      await driver.actions().sendKeys(key).perform();
      await driver.wait(async () => (await inPage(driver, () => window.quorvantaKeyMs.length)) > had, 60_000);
    }
    const keys = await inPage(driver, () => window.quorvantaKeyMs);
    allKeys.push(...keys);
    await click(await dialog.findElement(button("Cancel")));
    await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history"))).length === 0, 10_000);
    const closed = await lowestOver(driver, 30);
    console.log(`open ${n} (load ${load()}): listed in ${openMs} ms; open ${memText(open)}; keys ${keys.map((k) => k.toFixed(0)).join(", ")} ms; ` +
      `lowest in the 30 s after closing ${memText(closed)}`);
  }
  console.log(`slowest key of ${allKeys.length}: ${Math.max(...allKeys).toFixed(0)} ms`);
}
