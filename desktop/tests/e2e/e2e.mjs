// The end-to-end checks: WebKitWebDriver drives the real window (the
// program started with --automation) the way a user would, and keeps
// screenshots of what it showed.
// Usage: node e2e.mjs PROGRAM PAGE_FOLDER SCREENSHOTS DRIVER_URL [ENGINE]
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, readdirSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { cpus } from "node:os";
import { createRequire } from "node:module";
import { isEngine, isWebProcess, processesUnder, residentKiB } from "./processes.mjs";

const [program, pageFolder, shots, server, engine, monkerWriter] = process.argv.slice(2);
const require = createRequire(`${pageFolder}/package.json`);
const { Builder, By, Key } = require("selenium-webdriver");
const { PNG } = require("pngjs");

const results = [];
function check(name, pass, detail = "") {
  results.push(pass);
  console.log(`${pass ? "PASS" : "FAIL"} ${name}${detail === "" ? "" : `: ${detail}`}`);
  return pass;
}

// E2E_ONLY=name,name runs only those steps (and the start) while developing.
const only = process.env.E2E_ONLY ? new Set(["start", ...process.env.E2E_ONLY.split(",")]) : null;

async function step(name, body) {
  if (only && ![...only].some((o) => name.startsWith(o))) return;
  try {
    await body();
  } catch (e) {
    check(name, false, String(e?.stack ?? e));
  }
}

async function openWindow() {
  const started = Date.now();
  // The session comes up once the window has loaded its page.
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({
      browserName: "quorvanta",
      "webkitgtk:browserOptions": { binary: program, args: ["--automation"] },
    })
    .build();
  await driver.manage().setTimeouts({ script: 60_000 });
  console.log(`INFO program start to a driven, loaded window: ${Date.now() - started} ms`);
  driver.programStarted = started;
  return driver;
}

async function closeWindow(driver) {
  // Quitting closes the window, which ends the program; the driver may then
  // report the window as gone.
  await driver.quit().catch(() => {});
}

// Waits for the page's fonts and two frames, so a screenshot shows the
// page's own faces rather than the fallback they swap out.
async function settle(driver) {
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150))));`);
}

async function screenshot(driver, name) {
  await settle(driver);
  const png = Buffer.from(await driver.takeScreenshot(), "base64");
  writeFileSync(`${shots}/${name}.png`, png);
  const image = PNG.sync.read(png);
  return {
    width: image.width,
    height: image.height,
    rgb: (x, y) => [...image.data.subarray(4 * (y * image.width + x), 4 * (y * image.width + x) + 3)],
  };
}

// The engine processes of the window under test: this build's engine whose
// parent is this build's program. Other tests of the same tree run engines
// at the same time, and those must never be killed here.
function enginePids() {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== engine) continue;
      // The parent's pid is the 4th field of stat, after the name in brackets.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
      if (readlinkSync(`/proc/${parent}/exe`) === program) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids;
}


// Resident memory (kB) of the window's web processes.
const webProcessRss = () => processesUnder(program).filter(isWebProcess).map((p) => residentKiB(p.pid)).filter((k) => k > 0);

// CPU seconds (user + system) used so far by the program, its web processes and the rest under it (engines, network).
function cpuByKind() {
  const ticks = { window: 0, web: 0, engines: 0, other: 0 };
  for (const p of processesUnder(program)) {
    const kind = p.name === "quorvanta" ? "window" : isWebProcess(p) ? "web" : isEngine(p) ? "engines" : "other";
    ticks[kind] += Number(p.fields[11]) + Number(p.fields[12]);
  }
  return Object.fromEntries(Object.entries(ticks).map(([k, v]) => [k, v / 100]));
}

const CRASH_TEXT =
  "The solver stopped, most likely because the spot needed more memory than this browser allows, and has been started again. Try fewer bet sizes, a smaller stack or narrower ranges.";

const statusLog = (driver) => driver.executeScript("return quorvantaTest.statusLog.map((e) => e.text)");
// The status bar's pieces as shown, joined by blanks (its parts are separate elements).
const statusText = (driver) =>
  driver.executeScript(`
    const bar = document.querySelector("main[aria-label='Postflop'] .solve-status, main[aria-label='Postflop'] .solve-bar .busy");
    if (!bar) return "";
    const parts = bar.children.length ? [...bar.children].map((e) => e.textContent) : [bar.textContent];
    return parts.map((t) => t.replace(/\\s+/g, " ").trim()).filter((t) => t !== "").join(" ");`);

// Iterations per second of one spot driven directly over the engine's stdin,
// one iteration a request as the worker asks for them.
// One engine process of this build, asked over its stdin as the desktop program asks it.
function engineOverStdin() {
  const child = spawn(engine, [], { stdio: ["pipe", "pipe", "inherit"] });
  let buffered = Buffer.alloc(0);
  let wake = null;
  child.stdout.on("data", (d) => {
    buffered = Buffer.concat([buffered, d]);
    wake?.();
  });
  const ask = async (op, arg, payload = Buffer.alloc(0)) => {
    const head = Buffer.alloc(12);
    head.writeUInt32LE(op, 0);
    head.writeUInt32LE(arg, 4);
    head.writeUInt32LE(payload.length, 8);
    child.stdin.write(Buffer.concat([head, payload]));
    for (;;) {
      if (buffered.length >= 12 && buffered.length >= 12 + buffered.readUInt32LE(8)) {
        const code = Number(buffered.readBigInt64LE(0));
        const n = buffered.readUInt32LE(8);
        const bytes = buffered.subarray(12, 12 + n);
        buffered = buffered.subarray(12 + n);
        return { code, bytes };
      }
      await new Promise((r) => (wake = r));
    }
  };
  const close = () => {
    child.stdin.end();
    child.kill();
  };
  return { ask, close };
}

const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };

async function directRate(spot, threads, seconds) {
  const { ask, close } = engineOverStdin();
  try {
    if (threads > 0) await ask(20, 0, u32(threads));
    const created = await ask(1, 0, Buffer.from(JSON.stringify(spot)));
    if (created.code < 0) throw new Error(created.bytes.toString());
    const start = performance.now();
    let n = 0;
    while (performance.now() - start < seconds * 1000) {
      await ask(5, created.code, u32(1));
      n++;
    }
    return n / ((performance.now() - start) / 1000);
  } finally {
    close();
  }
}

// Three-way iterations per second driven directly: 400 ms slices back to back, as the page asks for them.
async function directThreeWayRate(config, threads, seconds) {
  const { ask, close } = engineOverStdin();
  try {
    await ask(20, 0, u32(threads));
    const created = await ask(71, 0, Buffer.from(JSON.stringify(config)));
    if (created.code < 0) throw new Error(created.bytes.toString());
    const start = performance.now();
    let iteration = 0;
    let solving = 0;
    let slices = 0;
    while (performance.now() - start < seconds * 1000) {
      const status = await ask(72, 0, u32(400));
      if (status.code < 0) throw new Error(status.bytes.toString());
      ({ iteration, seconds: solving } = JSON.parse(status.bytes.toString()));
      slices++;
    }
    const wall = (performance.now() - start) / 1000;
    console.log(`INFO three-way engine driven directly: ${slices} slices over ${wall.toFixed(1)} s (mean ${((1000 * wall) / slices).toFixed(0)} ms), engine solving ${Number(solving).toFixed(1)} s`);
    return iteration / wall;
  } finally {
    close();
  }
}

// Preflop iterations per second driven directly: 1,000 ms slices back to back, as the workspace asks for them.
async function directPreflopRate(config, threads, seconds) {
  const { ask, close } = engineOverStdin();
  try {
    await ask(20, 0, u32(threads));
    const created = await ask(41, 0, Buffer.from(JSON.stringify(config)));
    if (created.code < 0) throw new Error(created.bytes.toString());
    const first = await ask(42, 0, u32(1000));
    if (first.code < 0) throw new Error(first.bytes.toString());
    // Timed from the end of the first slice, as the page's rate is, so the build's warm-up is outside both.
    const start = performance.now();
    const from = JSON.parse(first.bytes.toString()).iteration;
    let iteration = from;
    let slices = 0;
    while (performance.now() - start < seconds * 1000 || (slices < 3 && performance.now() - start < 45_000)) {
      slices++;
      const status = await ask(42, 0, u32(1000));
      if (status.code < 0) throw new Error(status.bytes.toString());
      iteration = JSON.parse(status.bytes.toString()).iteration;
    }
    return (iteration - from) / ((performance.now() - start) / 1000);
  } finally {
    close();
  }
}

/** The Preflop mode's setup heads-up at `stack` bb, Quick, once the engine has sized it: the pane and the drawer. */
async function quickHeadsUpSetup(driver, stack = "20") {
  await driver.findElement(button("Preflop")).click();
  const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
  // A reloaded page opens the setup again by itself.
  if ((await pane.findElements(By.xpath(".//aside[@aria-label='Spot setup']"))).length === 0) await pane.findElement(button("Edit spot")).click();
  const drawer = await pane.findElement(By.xpath(".//aside[@aria-label='Spot setup']"));
  await typeInto(driver, await drawer.findElement(By.id("pf-stack")), stack);
  await drawer.findElement(By.xpath(".//div[@aria-label='Accuracy']/button[normalize-space(.)='Quick']")).click();
  await driver.wait(async () => (await drawer.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 60_000);
  return { pane, drawer };
}

/**
 * Opens a preflop solution in "Spot from a preflop solution", where `first` limps and the big blind checks,
 * and hands that flop to Postflop's setup: the setup and its pot, stack, big blind and two names.
 */
async function limpedFlopFromFile(driver, path, first, shot) {
  const inDialog = (text) => By.xpath(`//*[@role='dialog' and @aria-label='Spot from a preflop solution']//*[normalize-space(.)='${text}']`);
  const move = (start) => By.xpath(`//*[@role='dialog']//button[starts-with(normalize-space(.), '${start}')]`);
  await driver.executeScript("quorvantaTest.openPreflopImport(arguments[0])", path);
  await driver.wait(async () => (await driver.findElements(inDialog(`${first} to act:`))).length > 0, 30_000);
  await driver.findElement(move("Call ")).click();
  await driver.wait(async () => (await driver.findElements(inDialog("BB to act:"))).length > 0, 10_000);
  await driver.findElement(move("Check")).click();
  await driver.wait(async () => (await driver.findElements(inDialog("The betting is over: this line goes to the flop."))).length > 0, 10_000);
  await screenshot(driver, shot);
  await driver.findElement(dialogNamed("Spot from a preflop solution")).findElement(button("Set up this spot")).click();
  const setup = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 10_000);
  const fields = await driver.executeScript(`return ["setup-pot", "setup-stack", "setup-bb", "setup-name-0", "setup-name-1"].map((id) => document.getElementById(id).value)`);
  return { setup, fields: fields.join(",") };
}

const pane = (name) => By.xpath(`//main[@aria-label='${name}']`);
// Both workspaces stay mounted; the one not shown sits in a hidden pane and its buttons are left out.
const button = (name) => By.xpath(`//button[normalize-space(.)='${name}' and not(ancestor::main[@hidden])]`);
const dialogNamed = (name) => By.xpath(`//*[@role='dialog' and @aria-label='${name}']`);
const focusedText = (driver) => driver.executeScript("return document.activeElement?.textContent ?? ''");


// ---- the Postflop workspace ----
const setupOpen = async (driver) => (await driver.findElements(dialogNamed("Spot setup"))).length > 0;
async function openSetup(driver) {
  if (!(await setupOpen(driver))) await driver.findElement(button("Edit spot")).click();
  return driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 5_000);
}
// The setup with the example spot loaded: steps that cut small ranges out of the example's own start from it,
// whatever an earlier step (a preflop hand-over, a three-player spot) left in the draft. The pot is changed first
// so the wait sees the example's own arrive, not a draft that already looked like it.
async function openExampleSetup(driver) {
  const setup = await openSetup(driver);
  await typeInto(driver, await setup.findElement(By.id("setup-pot")), "1");
  await setup.findElement(button("Load example spot")).click();
  const loaded = () => driver.executeScript(
    "return document.getElementById('setup-pot').value === '54' && document.getElementById('setup-range-0').value.length > 0");
  await driver.wait(loaded, 20_000);
  return setup;
}
// Both workspaces stay mounted; only the one on screen counts.
const byLabel = (label) => By.xpath(`//*[@aria-label='${label}' and not(ancestor::main[@hidden])]`);
// Replaces a field's text as typing would (select all, then type).
async function typeInto(driver, element, text) {
  await element.click();
  await element.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text !== "") await element.sendKeys(text);
}
// Long range texts go in at once, as a paste would.
const pasteInto = (driver, id, text) =>
  driver.executeScript(`
    const box = document.getElementById(arguments[0]);
    box.value = arguments[1];
    box.dispatchEvent(new Event("input", { bubbles: true }));`, id, text);
// Picks a select's entry as a user's choice would (the driver cannot click options here).
const choose = (driver, id, value) =>
  driver.executeScript(`
    const select = document.getElementById(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event("change", { bubbles: true }));`, id, value);
// The first `count` hands of each range box that hold none of the cards matched by `dead` (such as "Qs|Jd|8h").
const smallRanges = (driver, count, dead) => driver.executeScript(`
  const dead = new RegExp(arguments[1]);
  const small = (t) => t.split(",").filter((h) => !dead.test(h.slice(0, 8))).slice(0, arguments[0]).join(",");
  return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`,
count, dead);
const trailSteps = async (driver) => Promise.all((await driver.findElements(By.css(".trail .trail-step"))).map((e) => e.getText()));
const waitStatus = (driver, pattern, ms) =>
  driver.wait(async () => pattern.test(await statusText(driver)), ms).catch(async (e) => {
    throw new Error(`status bar "${await statusText(driver)}" never matched ${pattern}: ${e}`);
  });
async function reloadPage(driver) {
  await driver.navigate().refresh();
  await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
  await driver.findElement(button("Postflop")).click();
}
const setupError = async (driver) => {
  const found = await driver.findElements(By.css(".drawer .setup-error"));
  return found.length ? found[0].getText() : null;
};
const statusAt = (driver, pattern) =>
  driver.executeScript(`const e = quorvantaTest.statusLog.find((x) => new RegExp(arguments[0]).test(x.text)); return e ? e.at : null;`, pattern);
const FIGURES = "^(Solving|Solved|Finished|Stopped) [<0-9.]+% exploitable";

// Test builds answer the host's file dialogs from a list read when the window opens.
const files = `${dirname(shots)}/files`;
const savedSolve = `${files}/QsJd8h7h_pot54_stack108.plosolve`;
const damagedSolve = `${files}/damaged.plosolve`;
const batchReport = `${files}/two-flops.ploreport.json`;
const batchCsv = `${files}/two-flops.csv`;
const batchReportCopy = `${files}/one-flop.ploreport.json`;
const threeWaySolve = `${files}/three-way.plosolve`;
const movedPreflopFolder = `${process.env.XDG_DATA_HOME}/quorvanta/preflop-moved`;
const defaultPreflopFolder = `${process.env.XDG_DOCUMENTS_DIR}/Quorvanta/Preflop`;
const answerDialogs = (paths, fresh = false) => {
  if (fresh) rmSync(files, { recursive: true, force: true });
  mkdirSync(files, { recursive: true });
  if (process.env.QUORVANTA_TEST_ANSWERS) writeFileSync(process.env.QUORVANTA_TEST_ANSWERS, paths.join("\n"));
};
const iterationsOf = (status) => Number((/([0-9,]+) iterations?/.exec(status)?.[1] ?? "").replaceAll(",", ""));
async function fileMenuItem(driver, title) {
  // Each workspace has a File menu; the one of the mode on screen.
  await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']")).click();
  await driver.findElement(By.xpath(`//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='${title}']]`)).click();
}

async function run() {
  // The dialogs answer in order: the saved solve's only when its step runs.
  const willRun = (name) => !only || [...only].some((o) => name.startsWith(o));
  // The dialogs answer in the order the steps ask: the example's save, the three-player save, its reopening and
  // its opening as a baseline, the batch's report, CSV and report copy, then the preflop folder change, there and back.
  const answersOf = (name, paths) => (willRun(name) ? paths : []);
  answerDialogs([
    ...answersOf("saved solves", [savedSolve]),
    ...answersOf("three-way", [threeWaySolve, threeWaySolve, threeWaySolve]),
    ...answersOf("batch", [batchReport, batchCsv, batchReportCopy]),
    ...answersOf("preflop warm start", [movedPreflopFolder, defaultPreflopFolder]),
  ], true);
  const driver = await openWindow();
  try {
    await step("start", async () => {
      await driver.wait(async () => (await driver.findElements(button("Preflop"))).length > 0, 20_000);
      check("title", (await driver.getTitle()) === "Quorvanta", await driver.getTitle());
      const preflop = await driver.findElement(button("Preflop"));
      check("Preflop is the active mode", (await preflop.getAttribute("aria-pressed")) === "true");
      await driver.executeAsyncScript("document.fonts.ready.then(() => arguments[arguments.length - 1]())");
      const inter = await driver.executeScript("return document.fonts.check(\"700 15px 'Inter Tight'\")");
      check("Inter Tight 700 is loaded", inter === true);
      // The faces that cover the suit signs: the page's own symbol subset.
      const suits = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        document.fonts.load("700 14px Roboto", "\\u2660\\u2665\\u2666\\u2663").then(
          (faces) => done(faces.map((f) => f.family + " " + f.weight + " " + f.unicodeRange + " " + f.status)),
          (e) => done(["error " + e]));`);
      check("the suit signs come from the page's Roboto",
        suits.length > 0 && suits.every((f) => f.startsWith("Roboto") && f.endsWith("loaded")), suits.join("; "));
      // A fresh profile: the welcome opens by itself with its button focused,
      // and Enter on it closes it for good.
      const welcome = await driver.wait(async () => (await driver.findElements(dialogNamed("Getting started")))[0], 10_000);
      check("the welcome opens at the first start", await welcome.isDisplayed());
      const focusedStart = await driver.executeScript("return document.activeElement?.textContent ?? ''");
      check("the welcome's Start has the focus", focusedStart === "Start", focusedStart);
      await screenshot(driver, "welcome");
      await driver.actions().sendKeys(Key.ENTER).perform();
      check("Start closes the welcome", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
      const welcomed = await driver.executeScript("return localStorage.getItem('quorvanta.desktop-welcomed.v1')");
      check("the welcome is remembered", welcomed === "1", String(welcomed));
      await screenshot(driver, "start");
      // The Preflop workspace opens with its setup drawer, which waits for the engine, then tells the memory.
      const preflopSetup = await driver.findElement(By.xpath("//main[@aria-label='Preflop']//aside[@aria-label='Spot setup']"));
      const memoryLine = () => preflopSetup.findElement(By.css(".memory-line")).getText();
      const firstLine = await memoryLine();
      check("the preflop setup is open at the first start", await preflopSetup.isDisplayed());
      const needs = /^Needs [0-9.]+ GB of [0-9.]+ GB\.$/;
      check("its memory line starts as the engine starting or the memory", firstLine === "Starting the engine…" || needs.test(firstLine), firstLine);
      const memory = await driver.wait(async () => needs.test(await memoryLine()), 60_000).then(memoryLine, () => memoryLine());
      check("then the memory line once the engine answers", needs.test(memory), memory);
      await preflopSetup.findElement(By.xpath(".//button[@aria-label='Close setup']")).click();
      const shot = await screenshot(driver, "start-closed");
      const [r, g, b] = shot.rgb(shot.width - 4, shot.height - 4);
      check("background is #080B10", r === 8 && g === 11 && b === 16, `${shot.width}x${shot.height}, rgb(${r}, ${g}, ${b})`);
    });

    await step("keyboard", async () => {
      await driver.executeScript("document.activeElement?.blur(); window.focus();");
      const reached = new Set();
      for (let i = 0; i < 6; i++) {
        await driver.actions().sendKeys(Key.TAB).perform();
        reached.add(await driver.executeScript("return document.activeElement?.textContent ?? ''"));
      }
      check("Tab reaches both mode buttons", reached.has("Preflop") && reached.has("Postflop"), [...reached].join(" | "));
    });

    await step("transport", async () => {
      // The Preflop workspace starts its engine at once; the three-way endpoint's waits for its first request.
      const text = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        quorvantaTest.postThreeWay(22).then(() => done("answered"), (e) => done(e.name + ": " + e.message));`);
      check("a request before start", text === "EngineFailure: The three-way engine stopped, most likely for want of memory.", text);
    });

    await step("first-start example solve", async () => {
      // Nothing is stored in the fresh profile, so the hidden Postflop pane
      // built and began solving the example when the program started.
      await driver.findElement(button("Postflop")).click();
      const figures = /^Solving [<0-9.]+% exploitable [0-9,]+ iterations/;
      await driver.wait(async () => figures.test(await statusText(driver)), 180_000).catch(async (e) => {
        console.log(`INFO status bar: ${await statusText(driver)}; seen: ${(await statusLog(driver)).slice(0, 6).join(" | ")}`);
        await screenshot(driver, "solving");
        throw e;
      });
      const log = await statusLog(driver);
      const building = log.indexOf("Building the tree…");
      const solving = log.findIndex((t) => figures.test(t));
      check("the status bar showed Building the tree… first", building >= 0 && building < solving, log.slice(0, 4).join(" | "));
      const shown = await statusText(driver);
      check("the status bar shows Solving, the exploitability and the iterations", figures.test(shown), shown);
      await screenshot(driver, "solving");

      const marks = await driver.executeScript(`
        const at = (name) => { const m = performance.getEntriesByName("quorvanta:" + name)[0]; return m ? performance.timeOrigin + m.startTime : null; };
        const nav = performance.getEntriesByType("navigation")[0];
        return { loaded: performance.timeOrigin + (nav ? nav.loadEventEnd : 0), started: at("engine-started"), ranges: at("ranges"),
                 built: at("built"), figures: at("first-figures"), processors: navigator.hardwareConcurrency };`);
      const since = (t) => (t === null ? "–" : `${Math.round(t - driver.programStarted)} ms`);
      console.log(`INFO cold start from program start: page loaded ${since(marks.loaded)}, ops 0/20/22 answered ${since(marks.started)}, ` +
        `ranges fetched ${since(marks.ranges)}, op 1 answered ${since(marks.built)}, first run and first quality shown ${since(marks.figures)} ` +
        `(navigator.hardwareConcurrency ${marks.processors})`);

      const stopButton = await driver.findElement(button("Stop"));
      const pressed = Date.now();
      await stopButton.click();
      await driver.wait(async () => (await statusText(driver)).startsWith("Stopped"), 60_000);
      console.log(`INFO Stop pressed to Stopped shown: ${Date.now() - pressed} ms`);
      const stopped = (await statusText(driver)).match(/([0-9,]+) iterations/)?.[1];
      await driver.sleep(1500);
      const later = (await statusText(driver)).match(/([0-9,]+) iterations/)?.[1];
      check("Stop gives Stopped and the count stays", stopped !== undefined && stopped === later, `${stopped} then ${later}`);
      check("no Stop button once stopped", (await driver.findElements(button("Stop"))).length === 0);
      await screenshot(driver, "stopped");

      // A lost engine shows at the worker's next request, so kill it while a
      // solve runs: the page starts again with nothing stored and solves the example.
      if (!engine) return check("the engine's path is given", false);
      await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
      await driver.navigate().refresh();
      await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
      await driver.findElement(button("Postflop")).click();
      await driver.wait(async () => (await statusText(driver)).startsWith("Solving"), 180_000);
      const before = enginePids();
      check("one engine process runs for the solve", before.length >= 1, before.join(" "));
      for (const pid of before) process.kill(pid, "SIGKILL");
      await driver.wait(async () => {
        const e = await driver.findElements(By.xpath("//*[contains(@class,'setup-error')]"));
        return e.length > 0 && (await e[0].getText()) === CRASH_TEXT;
      }, 60_000);
      check("killing the engine shows the crash text", true);
      let after = [];
      await driver.wait(async () => (after = enginePids().filter((p) => !before.includes(p))).length > 0, 60_000).catch(() => {});
      check("a new client starts a new engine", after.length > 0, `before ${before.join(" ")}, after ${after.join(" ")}`);
      await screenshot(driver, "crashed");
    });

    await step("the worker path", async () => {
      // A small river spot through a client of the page's own, against the
      // same spot over the engine's stdin.
      const r = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const t = quorvantaTest;
        (async () => {
          const draft = await t.exampleSpot();
          const small = (text) => text.split(",").filter((h) => !h.includes("4s")).slice(0, 1500).join(",");
          const spot = t.buildSpot({ ...draft, board: "QsJd8h7h4s", ranges: draft.ranges.map(small) });
          const c = new t.SolverClient(0);
          await new Promise((r) => (c.onStarted = r));
          await c.build(spot);
          let last = null;
          let ended;
          const finished = new Promise((r) => (ended = r));
          c.onProgress = (p) => { last = p; if (!p.running && p.iteration > 0) ended(); };
          c.solve({ maxIterations: 1e9, targetPct: 0, pot: spot.pot });
          await new Promise((r) => setTimeout(r, 1000));
          const views = [];
          for (let i = 0; i < 5; i++) {
            const at = performance.now();
            await c.view([]);
            views.push(performance.now() - at);
          }
          await new Promise((r) => setTimeout(r, 3000));
          const from = last;
          await new Promise((r) => setTimeout(r, 3000));
          const to = last;
          const stopAt = performance.now();
          c.stop();
          await finished;
          const stopMs = performance.now() - stopAt;
          c.dispose();
          done({ spot, threads: c.engineThreads, asked: c.threadsAsked, processors: c.processors, cores: c.logicalCores,
                 rate: (to.iteration - from.iteration) / ((to.elapsedMs - from.elapsedMs) / 1000),
                 wall: (to.iteration - from.iteration) / 3, views, stopMs });
        })().catch((e) => done({ error: String(e) }));`);
      if (r.error) throw new Error(r.error);
      console.log(`INFO threads: navigator.hardwareConcurrency ${r.processors}, engine logicalCores ${r.cores}, asked ${r.asked}, engine threads ${r.threads}`);
      check("the client asks for processors less one", r.asked === Math.max(1, r.processors - 1) || (r.asked === 0 && r.processors <= 2), `${r.asked}`);
      const direct = await directRate(r.spot, r.asked, 3);
      console.log(`INFO small river spot: ${r.rate.toFixed(1)} iterations/s of solving time through the window ` +
        `(${r.wall.toFixed(1)} per wall second), ${direct.toFixed(1)} over stdin: ${(100 * r.wall / direct).toFixed(0)} %`);
      console.log(`INFO view of the root while solving: ${r.views.map((v) => v.toFixed(0)).join(", ")} ms; stop to the last record: ${r.stopMs.toFixed(0)} ms`);
      check("the worker path solves the river spot", r.rate > 0 && direct > 0);
    });

    await step("modes", async () => {
      await driver.findElement(button("Postflop")).click();
      const postflop = await driver.findElement(pane("Postflop"));
      check("Postflop pane shows", await postflop.isDisplayed());
      // The stored example's ranges, counted in the setup's range boxes (the
      // setup may be open already: the lost engine above opened it).
      await openSetup(driver);
      const heads = await driver.wait(async () => {
        const found = await driver.findElements(By.css(".range-count"));
        return found.length === 2 ? found : null;
      }, 20_000);
      const texts = await Promise.all(heads.map((c) => c.getText()));
      check("the example's ranges are counted", texts.join(" | ") === "14,728 hands | 27,089 hands", texts.join(" | "));
      await screenshot(driver, "setup");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      check("Escape closes the setup", (await driver.findElements(dialogNamed("Spot setup"))).length === 0);
      const filter = await driver.findElement(By.id("hand-filter"));
      await filter.sendKeys("ds");
      await driver.findElement(button("nuts")).click();
      const both = await filter.getAttribute("value");
      check("a chip adds its word to the filter", both === "ds nuts", both);
      await driver.findElement(button("nuts")).click();
      await driver.findElement(button("Preflop")).click();
      check("Preflop pane shows again", await driver.findElement(pane("Preflop")).isDisplayed());
      await driver.findElement(button("Postflop")).click();
      const kept = await driver.findElement(By.id("hand-filter")).getAttribute("value");
      check("Postflop and back keeps the pane's state", kept === "ds", kept);
      await driver.findElement(By.id("hand-filter")).clear();
      await driver.findElement(button("Preflop")).click();
    });

    await step("postflop workspace", async () => {
      // A second start with the draft stored: the start screen, and nothing solved.
      await driver.executeScript("quorvantaTest.statusLog.length = 0");
      await reloadPage(driver);
      await driver.wait(async () => (await driver.findElements(By.xpath("//h1[normalize-space(.)='Solve a pot-limit Omaha spot']"))).length > 0, 10_000);
      await driver.sleep(1500);
      const quiet = await statusLog(driver);
      check("a second start with a stored draft solves nothing", quiet.every((t) => t === "No spot solved yet") && (await statusText(driver)) === "No spot solved yet",
        quiet.join(" | "));
      await screenshot(driver, "second-start");

      // A river spot set through the deck and typed sizes.
      const setup = await openSetup(driver);
      await setup.findElement(byLabel("Four of spades")).click();
      const hint = await setup.findElement(By.css("#setup-board .hint")).getText();
      check("a fifth card makes a river spot", hint === "River · solving from the river", hint);
      const rows = await Promise.all((await setup.findElements(By.css("table.sizes tbody th"))).map((e) => e.getText()));
      check("a river spot has only the River sizes row", rows.join(",") === "River", rows.join(","));
      const disabled = await driver.executeScript("return document.querySelectorAll('#setup-board .deck-card:disabled').length");
      check("with five cards picked the other 47 cards are disabled", disabled === 47, String(disabled));
      const ranges = await driver.executeScript(`
        const small = (t) => t.split(",").filter((h) => !/4s|Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 1000).join(",");
        return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await typeInto(driver, await setup.findElement(byLabel("OOP river bet sizes")), "33, 75");
      await typeInto(driver, await setup.findElement(byLabel("IP river bet sizes")), "75");
      const counts = await Promise.all((await setup.findElements(By.css(".range-count"))).map((e) => e.getText()));
      check("the range boxes count the pasted ranges", counts.join(" | ") === "1,000 hands | 1,000 hands", counts.join(" | "));
      await screenshot(driver, "setup-river");
      await driver.executeScript("quorvantaTest.statusLog.length = 0");
      const pressed = Date.now();
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, new RegExp(FIGURES), 60_000);
      const built = await driver.executeScript(`return performance.getEntriesByName("quorvanta:built").at(-1)?.startTime + performance.timeOrigin`);
      const firstFigure = await statusAt(driver, FIGURES);
      console.log(`INFO river spot of 1,000 hands a side: "Solve this spot" to the build's answer ${Math.round(built - pressed)} ms, ` +
        `to the first exploitability shown ${Math.round(firstFigure - pressed)} ms (${Math.round(firstFigure - built)} ms after the build)`);
      await waitStatus(driver, /^(Solved|Finished) /, 60_000);
      check("the river spot solves", true, await statusText(driver));
      check("the setup closed on a good build", !(await setupOpen(driver)));
      const foot = await driver.findElement(By.css(".postflop-foot")).getText();
      check("the footer tells the spot", foot.includes("Solving from the river") && foot.includes("Pot 54"), foot.replace(/\n/g, " / "));
      const hands = await driver.findElement(By.xpath("//div[@class='fact'][dt='Hands']/dd")).getText();
      check("the facts count the hands", hands === "1,000 / 1,000", hands);

      // Steps through the tree: an action, Backspace, Start at the root.
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 10_000);
      const labels = await Promise.all((await driver.findElements(By.css(".actions .action-label"))).map((e) => e.getText()));
      check("the river decision's actions", labels.join(",") === "Check,Bet 33%,Bet 75%", labels.join(","));
      await screenshot(driver, "river-solved");
      await driver.findElement(By.css(".actions .action")).click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='IP to act']"))).length > 0, 10_000);
      check("clicking an action extends the trail", (await trailSteps(driver)).join(",") === "OOP Check", (await trailSteps(driver)).join(","));
      await screenshot(driver, "river-step");
      await driver.executeScript("document.activeElement?.blur()");
      await driver.actions().sendKeys(Key.BACK_SPACE).perform();
      await driver.wait(async () => (await trailSteps(driver)).length === 0, 5_000).catch(() => {});
      check("Backspace steps back", (await trailSteps(driver)).length === 0);
      check("Start is disabled at the root", !(await driver.findElement(By.xpath("//nav[@aria-label='Action history']/button[.='Start']")).isEnabled()));
      const box = await driver.findElement(By.id("hand-filter"));
      await box.sendKeys("ab", Key.BACK_SPACE);
      check("Backspace in a text box edits its text", (await box.getAttribute("value")) === "a" && (await trailSteps(driver)).length === 0);
      await box.sendKeys(Key.ESCAPE);
      check("Escape in the filter box clears it", (await box.getAttribute("value")) === "");

      // The Hands view: one column per action, narrowed by the filter, copied and exported.
      const heads = async () => driver.executeScript(`
        return [...document.querySelectorAll(".hand-column")].map((c) => ({
          frequency: c.querySelector(".column-frequency")?.textContent ?? "",
          combos: c.querySelector(".column-figures .muted")?.textContent ?? "",
          titles: [...c.querySelectorAll(".hand-row[title]")].map((r) => r.title.slice(0, 8)),
          empty: c.querySelector(".empty")?.textContent ?? null }));`);
      const whole = await heads();
      const sum = whole.reduce((t, c) => t + Number.parseFloat(c.frequency), 0);
      check("Hands shows one column per action whose frequencies add to 100%", whole.length === 3 && Math.abs(sum - 100) < 0.25,
        whole.map((c) => c.frequency).join(" + "));
      await screenshot(driver, "hands");
      await typeInto(driver, box, "AA");
      await driver.sleep(500);
      const aces = await heads();
      const twoAces = (t) => (t.match(/A/g) ?? []).length >= 2;
      check("typing AA narrows every column to hands with two aces",
        aces.every((c, i) => (c.titles.length > 0 ? c.titles.every(twoAces) : c.empty === "No hands match the filter") && c.combos !== whole[i].combos),
        aces.map((c) => `${c.frequency} ${c.combos} ${c.titles.slice(0, 2).join(" ")}`).join(" | "));
      await screenshot(driver, "hands-aa");
      await typeInto(driver, box, "(AA");
      await driver.sleep(500);
      const bracket = await driver.findElements(By.css(".filter-error"));
      const bracketText = bracket.length > 0 ? await bracket[0].getText() : "";
      const keptLists = await heads();
      check("(AA shows the bracket message and the lists stay whole",
        bracketText.startsWith("A bracket is not closed") && (await box.getAttribute("aria-invalid")) === "true" &&
        JSON.stringify(keptLists.map((c) => c.combos)) === JSON.stringify(whole.map((c) => c.combos)), bracketText);
      await screenshot(driver, "hands-bad-filter");
      await box.sendKeys(Key.ESCAPE);

      // xclip stays behind to serve the selection: it must not hold our pipes open.
      execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: "", stdio: ["pipe", "ignore", "ignore"] });
      await driver.findElement(By.css(".hand-column .copy")).click();
      await driver.sleep(500);
      const copied = execFileSync("xclip", ["-o", "-selection", "clipboard"], { timeout: 5_000 }).toString();
      const entries = copied === "" ? [] : copied.split(",");
      check("a column's copy button puts its range text on the clipboard",
        entries.length > 0 && entries.every((e) => /^([2-9TJQKA][cdhs]){4}@\d+$/.test(e)), copied.slice(0, 60));
      const pasteSetup = await openSetup(driver);
      const own = await driver.executeScript("return document.getElementById('setup-range-0').value");
      await pasteInto(driver, "setup-range-0", copied);
      const counted = await pasteSetup.findElement(By.css(".range-count")).getText();
      check("that text pasted into setup counts the same hands", counted === `${entries.length.toLocaleString("en-US")} hands`,
        `${counted}, ${entries.length} entries`);
      await pasteInto(driver, "setup-range-0", own);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.wait(async () => !(await setupOpen(driver)), 5_000);

      // The save dialog is GTK's own and the host writes only paths a dialog chose, so the page's two
      // file calls are answered here: the check is that the export goes through them with its name and text.
      await driver.executeScript(`
        window.quorvantaAsked = [];
        window.quorvantaWritten = null;
        window.quorvantaKept = { ...quorvantaFiles };
        quorvantaFiles.chooseSaveFile = async (name) => { window.quorvantaAsked.push(name); return "/tmp/chosen.csv"; };
        quorvantaFiles.writeFile = async (path, blob) => { window.quorvantaWritten = path + "\\n" + (await blob.text()); };`);
      await driver.findElement(button("Export strategy")).click();
      await driver.wait(async () => (await driver.executeScript("return window.quorvantaWritten")) !== null, 10_000).catch(() => {});
      const asked = await driver.executeScript("return window.quorvantaAsked");
      const written = (await driver.executeScript("return window.quorvantaWritten")) ?? "";
      const [writtenPath, csvHead] = written.split("\n");
      check("Export strategy saves <board>_OOP.csv through the save dialog",
        asked.length === 1 && /^([2-9TJQKA][cdhs]){5}_OOP\.csv$/.test(asked[0]) && writtenPath === "/tmp/chosen.csv" &&
        (csvHead ?? "").startsWith("Hand,Weight,EV mchip,Check %"), `${asked.join(",")} ${csvHead}`);
      await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");

      // A two-card board: buildSpot's message, and the solve stays on screen.
      const setup2 = await openSetup(driver);
      const boardText = await setup2.findElement(By.id("setup-board-text"));
      const riverBoard = await boardText.getAttribute("value");
      await typeInto(driver, boardText, "AsKs");
      const twoHint = await setup2.findElement(By.css("#setup-board .hint")).getText();
      const picked = await driver.executeScript("return document.querySelectorAll('#setup-board .deck-card[aria-pressed=true]').length");
      check("a typed two-card board shows two picked cards", twoHint === "Pick at least three cards" && picked === 2, `${twoHint}, ${picked}`);
      await setup2.findElement(button("Solve this spot")).click();
      await driver.wait(async () => (await setupError(driver)) !== null, 5_000).catch(() => {});
      check("a two-card board gives its message", (await setupError(driver)) === "Pick three, four or five board cards.", String(await setupError(driver)));
      check("the solve stays on screen", /^(Solved|Finished) /.test(await statusText(driver)) && (await driver.findElements(By.css(".postflop-foot"))).length === 1,
        await statusText(driver));
      check("the draft keeps the typed board", (await boardText.getAttribute("value")) === "AsKs");
      await screenshot(driver, "two-card-board");
      await typeInto(driver, boardText, riverBoard);

      // A thread change with a solve on screen asks first.
      await setup2.findElement(By.css("#setup-advanced summary")).click();
      const threads = await setup2.findElement(By.id("setup-threads-select"));
      check("the thread select is enabled", await threads.isEnabled());
      await choose(driver, "setup-threads-select", "2");
      const ask = await setup2.findElement(By.css("#setup-threads .hint")).getText();
      check("a thread change asks first", ask.startsWith("The solver restarts, which closes the spot on screen."), ask);
      await driver.executeScript("document.getElementById('setup-threads').scrollIntoView()");
      await screenshot(driver, "threads-ask");
      await setup2.findElement(button("Cancel")).click();
      const kept = [await threads.getAttribute("value"), await driver.executeScript("return localStorage.getItem('quorvanta.threads.v1')")];
      check("Cancel keeps the setting", kept[0] === "0" && kept[1] === null, kept.join(" "));
      check("the solve is still on screen", /^(Solved|Finished) /.test(await statusText(driver)));
      await choose(driver, "setup-threads-select", "2");
      await setup2.findElement(button("Restart now")).click();
      await waitStatus(driver, /^No spot solved yet$/, 10_000);
      check("Restart closes the solve", true);
      check("the thread setting is stored", (await driver.executeScript("return localStorage.getItem('quorvanta.threads.v1')")) === "2");
      await choose(driver, "setup-threads-select", "0");
      check("with no solve on screen a thread change applies at once",
        (await driver.executeScript("return localStorage.getItem('quorvanta.threads.v1')")) === null);
      await driver.actions().sendKeys(Key.ESCAPE).perform();

      // The engine killed during a solve: the crash text in the open setup; solving again works.
      await driver.findElement(button("Solve the example")).click();
      await waitStatus(driver, /^Solving/, 120_000);
      const before = enginePids();
      for (const pid of before) process.kill(pid, "SIGKILL");
      await driver.wait(async () => (await setupError(driver)) === CRASH_TEXT, 60_000).catch(() => {});
      check("a killed engine shows the crash text in the open setup", (await setupError(driver)) === CRASH_TEXT, String(await setupError(driver)));
      await screenshot(driver, "killed");
      await driver.findElement(dialogNamed("Spot setup")).findElement(button("Solve this spot")).click();
      await waitStatus(driver, new RegExp(FIGURES), 180_000);
      check("after a crash the next build works", true, await statusText(driver));

      // Frame times while the example solves, and the node's refresh.
      const frames = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const gaps = []; let last = performance.now(); const end = last + 10000;
        const tick = (t) => { gaps.push(t - last); last = t; if (t < end) requestAnimationFrame(tick); else done(gaps); };
        requestAnimationFrame(tick);`);
      const sorted = [...frames].sort((a, b) => a - b);
      const q = (f) => sorted[Math.min(sorted.length - 1, Math.floor(f * sorted.length))].toFixed(1);
      const views = await driver.executeScript("return quorvantaTest.viewLog.slice(-12)");
      const spacing = views.slice(1).map((v, i) => ((v.at - views[i].at) / 1000).toFixed(1));
      console.log(`INFO frames while the example solves (${frames.length} over 10 s): median ${q(0.5)} ms, p95 ${q(0.95)} ms, max ${sorted.at(-1).toFixed(1)} ms`);
      console.log(`INFO views of the root while solving: ${views.map((v) => v.ms.toFixed(0)).join(", ")} ms, started ${spacing.join(", ")} s apart`);

      // A turn chance node: only dealable cards, and a random card.
      await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
      for (const who of ["OOP", "IP"]) {
        await driver.wait(async () => (await driver.findElements(By.xpath(`//div[@class='decision']/h3[normalize-space(.)='${who} to act']`))).length > 0, 10_000);
        await driver.findElement(By.xpath("//button[@class='action'][span[.='Check']]")).click();
      }
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='chance']/h3[strong='river']"))).length > 0, 10_000);
      const deck = await driver.executeScript(`
        const cards = [...document.querySelectorAll(".chance .deck-card")];
        return { enabled: cards.filter((c) => !c.disabled).length, queen: cards.find((c) => c.getAttribute("aria-label") === "Queen of spades").disabled };`);
      check("at the chance node only dealable cards are enabled", deck.enabled === 48 && deck.queen === true, JSON.stringify(deck));
      await screenshot(driver, "chance");
      await driver.findElement(button("Random card")).click();
      await driver.wait(async () => (await trailSteps(driver)).length === 3, 5_000).catch(() => {});
      const dealt = await trailSteps(driver);
      check("Random card deals one", dealt.length === 3 && /^River [2-9TJQKA][♣♦♥♠]$/.test(dealt[2]), dealt.join(","));
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 10_000);
      await screenshot(driver, "dealt");
      // Back to the mode the later steps start from.
      await driver.findElement(button("Preflop")).click();
    });

    await step("study views", async () => {
      // A small river spot, then a small turn spot: Classes, Graphs and Breakdown with their picks.
      await driver.findElement(button("Postflop")).click();
      const solveSmall = async (board, stopEarly) => {
        const setup = await openSetup(driver);
        await typeInto(driver, await setup.findElement(By.id("setup-board-text")), board);
        const ranges = await driver.executeScript(`
          const small = (t) => t.split(",").filter((h) => !/4s|Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 1000).join(",");
          return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
        await pasteInto(driver, "setup-range-0", ranges[0]);
        await pasteInto(driver, "setup-range-1", ranges[1]);
        await driver.executeScript("quorvantaTest.statusLog.length = 0");
        await setup.findElement(button("Solve this spot")).click();
        await waitStatus(driver, new RegExp(FIGURES), 120_000);
        if (stopEarly && /^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
        await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
        await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 10_000);
      };
      const view = (name) => driver.findElement(By.xpath(`//div[@aria-label='Study view']/button[normalize-space(.)='${name}']`)).click();
      const notice = async () => {
        const found = await driver.findElements(By.css(".narrowing"));
        return found.length > 0 ? found[0].getText() : "";
      };

      await solveSmall("QsJd8h7h4s", false);
      await view("Classes");
      const draws = await driver.wait(async () => (await driver.findElements(By.xpath("//div[@aria-label='Group hands by']/button[.='Draws']")))[0], 5_000);
      check("on the river Draws is disabled", !(await draws.isEnabled()) && (await draws.getAttribute("title")) === "No cards are left to come on the river");
      const rows = await driver.findElements(By.css(".classes-view tr.pickable"));
      const first = rows.length > 0 ? (await rows[0].findElement(By.css("td")).getText()) : "";
      await screenshot(driver, "classes");
      if (rows.length > 0) await rows[0].findElement(By.css("td")).click();
      await driver.wait(async () => (await notice()) !== "", 5_000).catch(() => {});
      const picked = await notice();
      check("a class row shows Hands narrowed to it, with Back to classes",
        rows.length > 0 && picked.startsWith(`Showing only ${first}`) && picked.includes("Back to classes") &&
        (await driver.findElements(By.css(".hands-view"))).length === 1, picked);
      await screenshot(driver, "classes-pick");
      await driver.findElement(button("Back to classes")).click();
      check("Back to classes returns to the Classes view", (await driver.findElements(By.css(".classes-view"))).length === 1);
      await view("Hands");
      await driver.findElement(button("Show all hands")).click();
      check("Show all hands drops the pick", (await notice()) === "");

      await view("Graphs");
      await driver.wait(async () => (await driver.findElements(By.css(".graphs-view polyline.curve"))).length === 4, 60_000).catch(() => {});
      const curves = await driver.executeScript(`return [...document.querySelectorAll(".graphs-view polyline.curve")].map((c) => c.getAttribute("points").trim().split(" ").length)`);
      check("Graphs draws two curves of 241 points in each chart", curves.length === 4 && curves.every((n) => n === 241), JSON.stringify(curves));
      await screenshot(driver, "graphs");
      await driver.findElement(By.css(".graphs-view .table-toggle")).click();
      const table = await driver.executeScript(`return [...document.querySelectorAll(".graphs-view .chart-table tbody tr")].map((r) => r.cells[0].textContent)`);
      check("the Equity chart as a table has six rows and Range average",
        table.join("|") === "10% of the range|25% of the range|50% of the range|75% of the range|90% of the range|every other hand|Range average", table.join("|"));
      await screenshot(driver, "graphs-table");

      await solveSmall("QsJd8h7h", true);
      await view("Breakdown");
      await driver.wait(async () => (await driver.findElements(By.css(".breakdown-view .stacked-chart polygon.area"))).length > 0, 120_000).catch(() => {});
      const areas = await driver.findElements(By.css(".breakdown-view .stacked-chart polygon.area"));
      const actions = await driver.findElements(By.css(".actions .action"));
      check("on the turn the strength chart draws one area per action", areas.length > 0 && areas.length === actions.length, `${areas.length} of ${actions.length}`);
      await screenshot(driver, "breakdown");
      await driver.findElement(By.css(".breakdown-view .table-toggle")).click();
      const strength = await driver.executeScript(`return [...document.querySelectorAll(".strength-table tbody tr")].map((r) => r.cells[0].textContent)`);
      check("Play by hand strength as a table has ten rows from Weakest", strength.length === 10 && strength[0] === "Weakest" && strength[9] === "Strongest",
        strength.join("|"));
      await screenshot(driver, "breakdown-table");
      const card = await driver.executeScript(`const b = document.querySelector(".blocker[data-card]:not(:disabled)"); b?.scrollIntoView(); return b?.dataset.card ?? ""`);
      await driver.findElement(By.css(`.blocker[data-card='${card}']`)).click();
      const filterText = await driver.findElement(By.id("hand-filter")).getAttribute("value");
      check("a blocker card adds the card to the filter and shows Hands",
        card !== "" && filterText === card && (await driver.findElements(By.css(".hands-view"))).length === 1, `${card} → ${filterText}`);
      await driver.findElement(By.id("hand-filter")).sendKeys(Key.ESCAPE);
      await view("Breakdown");
      await driver.wait(async () => (await driver.findElements(By.css(".bucket-bar:not(:disabled)"))).length > 0, 60_000).catch(() => {});
      await driver.executeScript(`document.querySelector(".bucket-bar:not(:disabled)")?.scrollIntoView()`);
      await screenshot(driver, "breakdown-buckets");
      await driver.findElement(By.css(".bucket-bar:not(:disabled)")).click();
      await driver.wait(async () => (await notice()) !== "", 5_000).catch(() => {});
      const bucket = await notice();
      check("a bucket bar narrows Hands to its equity", /^Showing only equity (90% and up|\d+ to \d+%|under 25%)/.test(bucket) &&
        (await driver.findElements(By.css(".hands-view"))).length === 1, bucket);
      await screenshot(driver, "hands-bucket");
      await driver.findElement(button("Show all hands")).click();

      // Copy for forum: a text layout on the X clipboard, and the picture through the save dialog's two calls.
      execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: "", stdio: ["pipe", "ignore", "ignore"] });
      await driver.findElement(By.css("[title='Copy this decision for a forum post']")).click();
      await driver.findElement(By.xpath("//button[@role='menuitem'][strong='Copy for Two Plus Two']")).click();
      await driver.sleep(500);
      const forum = execFileSync("xclip", ["-o", "-selection", "clipboard"], { timeout: 5_000 }).toString().split("\n");
      check("Copy for Two Plus Two puts the decision's table on the clipboard",
        /^\[b\]QsJd8h7h · pot 54\[\/b\]$/.test(forum[0]) && forum[1] === "OOP to act" && forum[2] === "[code]" && forum[3]?.startsWith("Action ") &&
        forum.includes("[/code]"), forum.slice(0, 5).join(" / "));
      await driver.executeScript(`
        window.quorvantaAsked = [];
        window.quorvantaWritten = null;
        window.quorvantaKept = { ...quorvantaFiles };
        quorvantaFiles.chooseSaveFile = async (name) => { window.quorvantaAsked.push(name); return "/tmp/chosen.png"; };
        quorvantaFiles.writeFile = async (path, blob) => {
          const bytes = new Uint8Array(await blob.arrayBuffer());
          let text = ""; for (const b of bytes) text += String.fromCharCode(b);
          window.quorvantaWritten = btoa(text);
        };`);
      await driver.findElement(By.css("[title='Copy this decision for a forum post']")).click();
      await driver.findElement(By.xpath("//button[@role='menuitem'][strong='Save as a picture']")).click();
      await driver.wait(async () => (await driver.executeScript("return window.quorvantaWritten")) !== null, 10_000).catch(() => {});
      const pictureName = (await driver.executeScript("return window.quorvantaAsked"))[0] ?? "";
      const picture = Buffer.from((await driver.executeScript("return window.quorvantaWritten")) ?? "", "base64");
      writeFileSync(`${shots}/share-picture.png`, picture);
      const shape = picture.length > 24 ? PNG.sync.read(picture) : { width: 0, height: 0 };
      check("Save as a picture writes <board>.png, 1,920 pixels wide", pictureName === "QsJd8h7h.png" && shape.width === 1920,
        `${pictureName} ${shape.width}x${shape.height}`);
      await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");

      // The Hands view's first paint after a switch from Graphs, and frame times while a column scrolls.
      await view("Graphs");
      const paint = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const t0 = performance.now();
        [...document.querySelectorAll("[aria-label='Study view'] button")].find((b) => b.textContent === "Hands").click();
        requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));`);
      const scroll = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const list = document.querySelector(".hand-column .vlist");
        const gaps = []; let rows = 0; let last = performance.now(); const end = last + 3000;
        const tick = (t) => {
          gaps.push(t - last); last = t;
          list.scrollTop += 45;
          rows = Math.max(rows, list.querySelectorAll(".hand-row").length);
          // A list scrolled part way shows parts of one row more than its height holds.
          if (t < end) requestAnimationFrame(tick); else done({ gaps, rows, visible: Math.ceil(list.clientHeight / 30) + 1 });
        };
        requestAnimationFrame(tick);`);
      const frames = [...scroll.gaps].sort((x, y) => x - y);
      const p95 = frames[Math.floor(0.95 * frames.length)] ?? 0;
      console.log(`INFO Hands view (turn, 1,000 hands a side): switch to first paint ${paint.toFixed(1)} ms; scrolling ${frames.length} frames, ` +
        `median ${frames[Math.floor(frames.length / 2)].toFixed(1)} ms, p95 ${p95.toFixed(1)} ms; rows in the list ${scroll.rows} for ${scroll.visible} visible`);
      check("a scrolling list keeps at most the visible rows and twelve more", scroll.rows <= scroll.visible + 12, `${scroll.rows} for ${scroll.visible}`);
      await driver.findElement(button("Preflop")).click();
    });

    await step("guide", async () => {
      // A help mark in the setup drawer, its popover, and the Guide tab it leads to.
      await driver.findElement(button("Postflop")).click();
      await openSetup(driver);
      const mark = await driver.wait(async () =>
        (await driver.findElements(By.css("button.help-mark[aria-label='About Pot and stacks']")))[0], 20_000);
      await driver.actions().move({ origin: mark }).perform();
      const popover = await driver.wait(async () => (await driver.findElements(dialogNamed("Pot and stacks")))[0], 5_000);
      const said = await popover.getText();
      check("hovering a help mark shows its section's first paragraph",
        /^Pot and stacks\s*The pot is the chips in the middle/.test(said) && said.endsWith("Learn more in the guide →"), said);
      const box = await driver.executeScript(`
        const p = document.querySelector(".help-popover").getBoundingClientRect();
        const m = arguments[0].getBoundingClientRect();
        return { left: p.left, right: p.right, width: p.width, top: p.top, markBottom: m.bottom, view: innerWidth };`, mark);
      check("the popover is 320 px wide, 8 px under the mark, inside the window",
        box.width === 320 && Math.abs(box.top - box.markBottom - 8) < 1 && box.left >= 8 && box.right <= box.view - 8, JSON.stringify(box));
      await screenshot(driver, "help-popover");
      // The flash is watched from the page: the run may be slower than it lasts.
      await driver.executeScript(`
        window.guideFlash = {};
        new MutationObserver((_, watch) => {
          const h = document.getElementById("guide-setup-stacks");
          const lit = h?.classList.contains("flash") ?? false;
          if (lit && !guideFlash.on) guideFlash.on = { at: performance.now(), background: getComputedStyle(h).backgroundColor };
          if (!lit && guideFlash.on && !guideFlash.off) { guideFlash.off = performance.now(); watch.disconnect(); }
        }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });`);
      await popover.findElement(button("Learn more in the guide →")).click();
      const heading = await driver.wait(async () => (await driver.findElements(By.id("guide-setup-stacks")))[0], 5_000);
      const shown = await driver.executeScript(`
        const h = arguments[0];
        return { top: h.getBoundingClientRect().top, popovers: document.querySelectorAll(".help-popover").length };`, heading);
      check("the guide opens at the heading", shown.top >= 0 && shown.top < 160, String(shown.top));
      check("the popover closed", shown.popovers === 0);
      check("the setup drawer gave way to the guide", !(await setupOpen(driver)));
      await screenshot(driver, "guide");
      const flash = await driver.wait(() => driver.executeScript("return guideFlash.off ? guideFlash : null"), 10_000);
      check("the heading flashes in the accent for 1.6 s", /^rgba\(69, 224, 176, 0\.16/.test(flash.on.background) &&
        flash.off - flash.on.at >= 1_590, `${flash.on.background}, ${Math.round(flash.off - flash.on.at)} ms`);

      const search = await driver.findElement(By.css("input[aria-label='Search the guide']"));
      await search.sendKeys("exploitability");
      const line = await driver.wait(async () => {
        const found = await driver.findElements(By.css(".guide-results [role='status']"));
        return found.length > 0 ? found[0].getText() : false;
      }, 5_000);
      check("the search finds sections", /^\d+ sections? match “exploitability”\.$/.test(line), line);
      // Sections with the word in their title come first.
      const titles = await Promise.all((await driver.findElements(By.css(".guide-hit strong"))).map((t) => t.getText()));
      check("the sections named so come first", titles.slice(0, 2).join(" | ") === "Accuracy and Stop at exploitability | Exploitability",
        titles.join(" | "));
      await screenshot(driver, "guide-search");
      await driver.findElement(By.xpath("//button[contains(@class,'guide-hit')][strong='Exploitability']")).click();
      await driver.wait(async () => (await driver.findElements(By.id("guide-exploitability"))).length > 0, 5_000);
      check("a hit opens its section and clears the search", (await search.getAttribute("value")) === "");
      await driver.findElement(button("← Back to Study")).click();
      check("back to Study", await driver.findElement(By.css(".postflop .workspace")).isDisplayed());
      await driver.findElement(button("Preflop")).click();
    });

    await step("saved spots", async () => {
      await driver.findElement(button("Postflop")).click();
      const setup = await openSetup(driver);
      const field = async (id) => Number(await setup.findElement(By.id(id)).getAttribute("value"));
      // Read in the page: the line is rendered anew on every change.
      const line = async () =>
        driver.executeScript("return (document.querySelector('.spot-status')?.innerText ?? '').replace(/\\s+/g, ' ').trim()");
      // The draft as the earlier steps left it is saved first, to come back to at the end.
      const saveAs = async (name) => {
        await driver.wait(async () => setup.findElement(button("Save this spot…")).isEnabled(), 10_000);
        await setup.findElement(button("Save this spot…")).click();
        const box = await setup.findElement(By.id("saved-name"));
        check(`the name field has the focus (${name})`, (await driver.executeScript("return document.activeElement?.id")) === "saved-name");
        await typeInto(driver, box, name);
        await box.sendKeys(Key.ENTER);
        await driver.wait(async () => (await line()).startsWith(`This is ${name}.`), 10_000);
      };
      await saveAs("Before the saved-spots step");
      // A situation: 6-max, 3-bet, BTN vs BB at 100 bb.
      await setup.findElement(button("3-bet")).click();
      check("a 3-bet situation sets the pot", (await field("setup-pot")) === 22.5, String(await field("setup-pot")));
      check("a 3-bet situation sets the stack", (await field("setup-stack")) === 89, String(await field("setup-stack")));
      check("a situation sets the big blind to 1", (await field("setup-bb")) === 1, String(await field("setup-bb")));
      const story = await setup.findElement(By.css(".situation-facts")).getText();
      check("the situation tells its story",
        story === "BTN opens to 3.5, BB 3-bets to 11, BTN calls: pot 22.5 bb, 89 bb behind. BB acts first after the flop, BTN has position.", story);
      await pasteInto(driver, "setup-range-0", "AAxx");
      await pasteInto(driver, "setup-range-1", "KKxx, QQxx");
      await driver.wait(async () => (await setup.findElements(button("Keep these for this spot"))).length > 0, 10_000);
      await setup.findElement(button("Keep these for this spot")).click();
      await driver.wait(async () => (await setup.findElements(button("Forget them"))).length > 0, 10_000);
      await setup.findElement(button("Single-raised")).click();
      await driver.wait(async () => (await field("setup-pot")) === 7.5, 5_000).catch(() => {});
      check("a single-raised situation sets the pot", (await field("setup-pot")) === 7.5, String(await field("setup-pot")));
      await pasteInto(driver, "setup-range-0", "");
      await setup.findElement(button("3-bet")).click();
      await driver.wait(async () => (await setup.findElement(By.id("setup-range-0")).getAttribute("value")) === "AAxx", 10_000)
        .catch(() => {});
      check("kept ranges come back on the next pick", (await setup.findElement(By.id("setup-range-0")).getAttribute("value")) === "AAxx");
      await saveAs("BTN vs BB 3-bet");
      await screenshot(driver, "saved-spots");
      await driver.executeScript("document.getElementById('setup-ranges').scrollIntoView()");
      const kept = await setup.findElement(By.css(".kept-ranges")).getText();
      check("the kept ranges are named by their situation", kept.startsWith("These are the ranges kept for 6-max, 3-bet, BTN vs BB, 100 bb."), kept);
      await screenshot(driver, "range-boxes");
      await setup.findElement(By.xpath(".//details[contains(@class, 'kept-list')]/summary")).click();
      const keptRow = await driver.wait(async () => (await setup.findElements(By.css(".kept-list li")))[0], 5_000);
      const keptText = (await keptRow.getText()).replace(/\s+/g, " ");
      check("all kept ranges are listed with this spot's mark", keptText.startsWith("6-max, 3-bet, BTN vs BB, 100 bb · this spot BB: 0 hands · BTN: 0 hands"), keptText);
      await screenshot(driver, "kept-ranges-list");
      await setup.findElement(By.xpath(".//details[contains(@class, 'kept-list')]/summary")).click();
      // Editing the opened spot, then saving the changes.
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "KsQd8h");
      await driver.wait(async () => (await line()).startsWith("Changed since you opened BTN vs BB 3-bet."), 5_000);
      check("an edited spot says it changed", (await line()).startsWith("Changed since you opened BTN vs BB 3-bet."), await line());
      await screenshot(driver, "saved-spots-changed");
      await setup.findElement(button("Save the changes")).click();
      await driver.wait(async () => (await line()).startsWith("This is BTN vs BB 3-bet."), 10_000);
      // Opening the earlier draft and undoing it.
      await choose(driver, "saved-open", "Before the saved-spots step");
      check("opening a saved spot offers Undo", (await line()).includes("Undo"), await line());
      await setup.findElement(button("Undo")).click();
      check("Undo brings back the draft before", (await setup.findElement(By.id("setup-board-text")).getAttribute("value")) === "KsQd8h");
      // Back to the draft the earlier steps left, and that spot removed.
      await choose(driver, "saved-open", "Before the saved-spots step");
      await setup.findElement(button("Remove from saved")).click();
      check("removing asks first", (await line()).includes("Remove it?"), await line());
      await setup.findElement(button("Remove")).click();
      await driver.wait(async () => !(await line()).startsWith("This is"), 10_000);
      const names = await driver.executeScript("return [...document.querySelectorAll('#saved-open option')].map((o) => o.textContent)");
      check("the removed spot is gone from the list", names.join("|") === "Open a saved spot (1)…|BTN vs BB 3-bet", names.join("|"));
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.findElement(button("Preflop")).click();
    });

    await step("saved solves", async () => {
      await driver.findElement(button("Postflop")).click();
      await waitStatus(driver, new RegExp(FIGURES), 180_000);
      if ((await driver.findElements(button("Stop"))).length) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 30_000);
      const before = await statusText(driver);
      const saveStarted = Date.now();
      await fileMenuItem(driver, "Save for study");
      // The file appears only once its last piece is written (it is renamed into place).
      await driver.wait(async () => existsSync(savedSolve) && statSync(savedSolve).size > 12 &&
        (await driver.findElements(By.xpath("//button[@aria-haspopup='menu'][normalize-space(.)='File']"))).length > 0, 300_000);
      console.log(`INFO "Save for study" of the example: ${statSync(savedSolve).size} bytes in ${Date.now() - saveStarted} ms`);
      const bytes = readFileSync(savedSolve);
      check("a saved solve starts PLOSAVE1", bytes.subarray(0, 8).toString("latin1") === "PLOSAVE1");
      const header = JSON.parse(bytes.subarray(12, 12 + bytes.readUInt32LE(8)).toString("utf8"));
      check("the header's keys come in order", Object.keys(header).join(",") === "app,config,draft,compact,iteration,elapsedMs,savedAt",
        Object.keys(header).join(","));
      check("the header keeps the iteration count", header.iteration === iterationsOf(before) && header.compact === true,
        `${header.iteration} / ${before}`);
      const damaged = Buffer.alloc(12);
      damaged.write("PLOSAVE1", 0, "latin1");
      writeFileSync(damagedSolve, damaged);
      writeFileSync(`${files}/iterations.txt`, String(header.iteration));
      await screenshot(driver, "saved-solve");
      await driver.findElement(button("Preflop")).click();
    });

    await step("help menu", async () => {
      // Reached and worked by keyboard only.
      await driver.executeScript("document.activeElement?.blur(); window.focus();");
      let onHelp = false;
      for (let i = 0; i < 12 && !onHelp; i++) {
        await driver.actions().sendKeys(Key.TAB).perform();
        onHelp = (await focusedText(driver)) === "Help";
      }
      check("Tab reaches the Help button", onHelp);
      await driver.actions().sendKeys(Key.ENTER).perform();
      const menus = await driver.findElements(By.xpath("//*[@role='menu' and @aria-label='Help']"));
      check("Enter opens the Help menu", menus.length === 1);
      // The menu gives the focus to its first item once it has rendered.
      await driver.wait(async () => (await focusedText(driver)).startsWith("Getting started"), 5_000).catch(() => {});
      const expanded = await driver.findElement(button("Help")).getAttribute("aria-expanded");
      check("the Help button tells that its menu is open", expanded === "true", expanded);
      const first = await focusedText(driver);
      check("the focus is on the first item", first.startsWith("Getting started"), first);
      const titles = await Promise.all(
        (await driver.findElements(By.xpath("//*[@role='menu']//*[@role='menuitem']/strong"))).map((t) => t.getText()));
      check("the Help menu's items", titles.join(" | ") === "Getting started | Send feedback | Copy diagnostics | What's new",
        titles.join(" | "));
      await screenshot(driver, "help");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      check("Escape closes the Help menu", (await driver.findElements(By.xpath("//*[@role='menu']"))).length === 0);
      const back = await focusedText(driver);
      check("the focus is back on Help", back === "Help", back);
      // Getting started from the menu, by keyboard; Escape closes it again.
      await driver.actions().sendKeys(Key.ENTER).perform();
      await driver.wait(async () => (await focusedText(driver)).startsWith("Getting started"), 5_000);
      await driver.actions().sendKeys(Key.ENTER).perform();
      await driver.wait(async () => (await driver.findElements(dialogNamed("Getting started"))).length === 1, 5_000).catch(() => {});
      check("Getting started opens the welcome", (await driver.findElements(dialogNamed("Getting started"))).length === 1);
      // The dialog takes the focus once it has rendered.
      await driver.wait(async () => (await focusedText(driver)) === "Start", 5_000);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      check("Escape closes the welcome", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
    });

    await step("samples", async () => {
      const r = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const t = quorvantaTest;
        const board = t.parseCards("QsJd8h7h");
        Promise.all(["samples/example-oop.txt", "samples/example-ip.txt"].map((p) => fetch(p).then((r) => r.text())))
          .then(([oop, ip]) => {
            const started = performance.now();
            const ipStats = t.rangeStats(ip, board);
            const statsMs = performance.now() - started;
            const filterStarted = performance.now();
            const built = t.rangeFromFilter("AxKx", [], 100);
            const filterMs = performance.now() - filterStarted;
            done({ oop: t.rangeStats(oop, board), ip: ipStats, statsMs, filterMs, built: built.count });
          }, (e) => done({ error: String(e) }));`);
      if (r.error) throw new Error(r.error);
      for (const [who, count] of [["oop", 14_728], ["ip", 27_089]]) {
        const s = r[who];
        check(`the ${who} sample is served and counted`, s.hands === count && s.blocked === 0 && s.repeats === 0 && s.error === null,
          JSON.stringify({ hands: s.hands, blocked: s.blocked, repeats: s.repeats, error: s.error }));
      }
      check("the range builder in the window", r.built === 4_894, String(r.built));
      console.log(`INFO rangeStats of the IP sample in the window: ${r.statsMs.toFixed(1)} ms`);
      console.log(`INFO rangeFromFilter("AxKx") over 270,725 hands in the window: ${r.filterMs.toFixed(1)} ms`);
    });

    await step("three-way", async () => {
      // A small three-player flop: narrow ranges, one size, few strength levels.
      const draft = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const t = quorvantaTest;
        const dead = t.parseCards("AsKd7c");
        const street = () => ({ bet: "50", raise: "100" });
        done({
          board: "AsKd7c", pot: 10, stack: 20, bigBlind: 1, names: ["SB", "BB"], situation: null,
          ranges: [t.rangeFromFilter("QQJJ", dead, 100).text, t.rangeFromFilter("TT99", dead, 100).text],
          sizes: [[street(), street(), street()], [street(), street(), street()]],
          maxRaises: 1, allinThreshold: 0.15, rakePct: 0, rakeCap: 0, targetPct: 0.05, maxIterations: 1000,
          buckets: 4, texture: "none", turnExact: false, players: 2,
          third: t.rangeFromFilter("8866", dead, 100).text,
        });`);
      await driver.executeScript("localStorage.setItem('quorvanta.spot.v1', arguments[0])", JSON.stringify({ ...draft, third: undefined }));
      await reloadPage(driver);
      const setup = await openSetup(driver);
      await choose(driver, "setup-player-count", "3");
      await driver.wait(async () => (await driver.findElements(By.id("setup-range-2"))).length > 0, 5_000);
      await pasteInto(driver, "setup-range-2", draft.third);
      await typeInto(driver, await driver.findElement(By.id("setup-name-2")), "BTN");
      const counts = await Promise.all((await setup.findElements(By.css(".range-count"))).map((e) => e.getText()));
      check("the setup shows a third range", counts.length === 3 && counts[2] === "36 hands", counts.join(" | "));
      await screenshot(driver, "threeway-setup");
      const threeWayBefore = new Set(enginePids());
      await driver.findElement(dialogNamed("Spot setup")).findElement(button("Solve this spot")).click();
      await waitStatus(driver, /^Solving/, 60_000);
      check("the three-player spot builds and solves", !(await setupOpen(driver)), await statusText(driver));
      const seats = await driver.findElements(By.css("main[aria-label='Postflop'] .table-picture .seat, main[aria-label='Postflop'] .seats .seat"));
      check("the root shows three seats", seats.length === 3, String(seats.length));
      const hands = await driver.findElement(By.xpath("//div[@class='fact'][dt='Hands']/dd")).getText();
      check("the facts count three ranges", hands === "36 / 36 / 36", hands);
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='SB to act']"))).length > 0, 20_000);
      const labels = await Promise.all((await driver.findElements(By.css(".actions .action-label"))).map((e) => e.getText()));
      check("the first decision's actions", labels.join(",") === "Check,Bet 50%", labels.join(","));
      await screenshot(driver, "threeway-root");

      // Breakdown and Graphs over the three seats while solving.
      const studyView = (name) => driver.findElement(By.xpath(`//div[@aria-label='Study view' and not(ancestor::main[@hidden])]/button[normalize-space(.)='${name}']`)).click();
      await studyView("Breakdown");
      await driver.wait(async () => (await driver.findElements(By.css(".breakdown-view .bucket-row:first-child .bucket-bar"))).length === 3 &&
        (await driver.findElements(By.css(".breakdown-view .waiting"))).length === 0, 60_000).catch(() => {});
      const breakdown = await driver.executeScript(`return {
        legend: [...document.querySelectorAll(".breakdown-view .legend-item")].map((l) => l.textContent.trim().replace(/ [0-9.,]+ combos$/, "")),
        bars: document.querySelectorAll(".breakdown-view .bucket-row:first-child .bucket-bar").length,
        against: [...document.querySelectorAll(".breakdown-view [aria-label='Range the cards are set against'] button")].map((b) => b.textContent) }`);
      check("Breakdown shows equity buckets for the three seats", breakdown.legend.join(",") === "SB,BB,BTN" && breakdown.bars === 3, JSON.stringify(breakdown));
      check("Your cards offers the two other ranges", breakdown.against.join(",") === "BB's range,BTN's range", JSON.stringify(breakdown.against));
      await screenshot(driver, "threeway-breakdown");
      await studyView("Graphs");
      await driver.wait(async () => (await driver.findElements(By.css(".graphs-view polyline.curve"))).length === 6, 60_000).catch(() => {});
      const threeCurves = await driver.executeScript(`return [...document.querySelectorAll(".graphs-view polyline.curve")].length`);
      check("Graphs draws a curve per seat in each chart", threeCurves === 6, String(threeCurves));
      await screenshot(driver, "threeway-graphs");
      await studyView("Hands");

      // Clicks while solving: the time from a click to its node on screen, timed in the page (the driver's own
      // round trips left out), with where the time went: the slice under way, the view's requests, drawing.
      const delays = [];
      for (const who of ["SB", "BB", "BTN"]) {
        await driver.wait(async () => (await driver.findElements(By.xpath(`//div[@class='decision']/h3[normalize-space(.)='${who} to act']`))).length > 0, 20_000);
        const timing = await driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const engine = quorvantaTest.threeWay.engine;
          const marks = {};
          const iterate = engine.iterate;
          const node = engine.node;
          const seats = engine.seats;
          const client = quorvantaTest.threeWay;
          const view = client.view;
          engine.iterate = async (...a) => { const r = await iterate(...a); marks.slice ??= performance.now(); return r; };
          engine.node = async (...a) => { marks.asked ??= performance.now(); const r = await node(...a); marks.answered ??= performance.now(); return r; };
          engine.seats = async (...a) => { const r = await seats(...a); marks.seats ??= performance.now(); return r; };
          client.view = async (...a) => { const r = await view.apply(client, a); marks.viewed ??= performance.now(); return r; };
          const button = [...document.querySelectorAll("main:not([hidden]) button.action")].find((b) => b.querySelector("span")?.textContent === "Check");
          const clicked = performance.now();
          button.click();
          // In the document first (checked every 5 ms), then on screen (the next frame drawn after that).
          const wait = () => {
            if (!document.querySelector(".content.unsettled") && marks.answered) {
              const inDocument = performance.now();
              // Whether the page's own thread is busy before that frame: the longest gap of a 5 ms timer chain.
              let tick = inDocument;
              let busiest = 0;
              const watch = () => {
                const now = performance.now();
                busiest = Math.max(busiest, now - tick);
                tick = now;
                watcher = setTimeout(watch, 5);
              };
              let watcher = setTimeout(watch, 5);
              requestAnimationFrame(() => {
                clearTimeout(watcher);
                engine.iterate = iterate;
                engine.node = node;
                engine.seats = seats;
                client.view = view;
                const at = (m) => (m === undefined ? null : Math.round(m - clicked));
                done({ asked: at(marks.asked), node: at(marks.answered), seats: at(marks.seats), viewed: at(marks.viewed), inDocument: at(inDocument),
                  total: at(performance.now()), nextSliceEnded: at(marks.slice), longestTimerGap: Math.round(Math.max(busiest, performance.now() - tick)) });
              });
            } else setTimeout(wait, 5);
          };
          setTimeout(wait, 5);`);
        delays.push(timing);
      }
      console.log(`INFO three-way click to its node while solving (ms after the click): ${delays.map((d) => JSON.stringify(d)).join(" ")}`);
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='chance']/h3[strong='turn']"))).length > 0, 20_000);
      const deck = await driver.executeScript(`
        const cards = [...document.querySelectorAll(".chance .deck-card")];
        return { enabled: cards.filter((c) => !c.disabled).length, ace: cards.find((c) => c.getAttribute("aria-label") === "Ace of spades").disabled };`);
      check("the turn's chance node offers the 49 cards left", deck.enabled === 49 && deck.ace === true, JSON.stringify(deck));
      await screenshot(driver, "threeway-chance");
      await driver.findElement(By.css(".chance .deck-card[aria-label='Two of clubs']")).click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='SB to act']"))).length > 0, 20_000);
      const turn = await trailSteps(driver);
      check("a turn card reads as the decision after it", turn.length === 4 && /^Turn 2♣$/.test(turn[3]), turn.join(","));
      await screenshot(driver, "threeway-turn");

      // Locks through the page's client: a flop lock is counted, a turn lock refused before any request.
      const locks = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const c = quorvantaTest.threeWay;
        (async () => {
          const flop = await c.lock([0]);
          const turn = await c.lock([0, 0, 0, -1]).then(() => "locked", (e) => e.message);
          const cleared = await c.unlock();
          done({ flop, turn, cleared });
        })().catch((e) => done({ error: String(e) }));`);
      if (locks.error) throw new Error(locks.error);
      check("a flop lock is counted", locks.flop === 1 && locks.cleared === 0, JSON.stringify(locks));
      check("a turn lock is refused", locks.turn === "In three-way spots only decisions on the flop can be locked: on the turn and river hands are grouped.", locks.turn);

      // The three-way engine killed while it solves: its sentence in the setup; the next build works.
      const threeWayPids = enginePids().filter((pid) => !threeWayBefore.has(pid));
      check("the three-way engine runs as a process of its own", threeWayPids.length === 1, JSON.stringify(threeWayPids));
      for (const pid of threeWayPids) process.kill(pid, "SIGKILL");
      const lost = "The three-way engine stopped, most likely for want of memory.";
      await driver.wait(async () => (await setupError(driver)) === lost, 30_000).catch(() => {});
      check("a killed three-way engine shows its sentence in the setup", (await setupError(driver)) === lost, String(await setupError(driver)));
      await screenshot(driver, "threeway-killed");
      await driver.findElement(dialogNamed("Spot setup")).findElement(button("Solve this spot")).click();
      await waitStatus(driver, /^Solving/, 60_000);
      check("after the three-way engine was lost the next build works", !(await setupOpen(driver)), await statusText(driver));
      // Iterations per second driven by the page against the engine driven directly (the machine is shared).
      const sample = () => driver.executeScript("const c = quorvantaTest.threeWay; return [c.iteration, performance.now(), c.threads, JSON.stringify(quorvantaTest.threeWayConfig(c.config)), c.elapsedMs]");
      await driver.sleep(3000);
      // Each slice's round trip, timed in the page: what the engine spends solving, what the way there and back
      // costs, and how long the loop leaves the engine idle between slices.
      await driver.executeScript(`
        const engine = quorvantaTest.threeWay.engine;
        const iterate = engine.iterate;
        const log = (window.sliceLog = []);
        engine.iterate = async (...a) => { const sent = performance.now(); const r = await iterate(...a); log.push([sent, performance.now()]); return r; };
        // How late a 10 ms timer fires: what the page's own thread gets of the machine.
        const lags = (window.timerLags = []);
        let due = performance.now() + 10;
        const tick = () => { const now = performance.now(); lags.push(now - due); due = now + 10; window.lagTimer = setTimeout(tick, 10); };
        window.lagTimer = setTimeout(tick, 10);
        window.sliceRestore = () => { engine.iterate = iterate; clearTimeout(window.lagTimer); };`);
      const cpu0 = cpuByKind();
      const [i0, t0, , , e0] = await sample();
      await driver.sleep(20_000);
      const [i1, t1, threads, config, e1] = await sample();
      const cpu1 = cpuByKind();
      console.log(`INFO three-way CPU seconds over the rate sample: ${Object.keys(cpu1).map((k) => `${k} ${(cpu1[k] - (cpu0[k] ?? 0)).toFixed(1)}`).join(", ")}` +
        `; load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
      const [slices, lags] = await driver.executeScript("window.sliceRestore(); return [window.sliceLog, window.timerLags]");
      lags.sort((a, b) => a - b);
      console.log(`INFO three-way page timer lateness while solving (10 ms timers): median ${lags[lags.length >> 1]?.toFixed(0)} ms, ` +
        `90th percentile ${lags[Math.floor(lags.length * 0.9)]?.toFixed(0)} ms, most ${lags[lags.length - 1]?.toFixed(0)} ms`);
      const pageRate = (i1 - i0) / ((t1 - t0) / 1000);
      const inFlight = slices.reduce((t, [a, b]) => t + (b - a), 0);
      const span = slices.length > 1 ? slices[slices.length - 1][1] - slices[0][0] : 0;
      console.log(`INFO three-way loop over ${((t1 - t0) / 1000).toFixed(1)} s: ${slices.length} slices, engine solving ${((e1 - e0) / 1000).toFixed(1)} s, ` +
        `slices in flight ${(inFlight / 1000).toFixed(1)} s (mean ${(inFlight / Math.max(1, slices.length)).toFixed(0)} ms), ` +
        `between slices ${((span - inFlight) / 1000).toFixed(2)} s`);
      await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Finished)/, 30_000);
      await screenshot(driver, "threeway-stopped");
      const direct = await directThreeWayRate(JSON.parse(config), threads, 20);
      console.log(`INFO three-way iterations per second on ${threads} threads: page-driven ${pageRate.toFixed(2)}, engine driven directly ${direct.toFixed(2)} (${((100 * pageRate) / direct).toFixed(0)}%)`);

      // Saved to keep solving and opened again: the three-way engine takes it back at its iteration count.
      const stopped = await statusText(driver);
      const saveStarted = Date.now();
      await fileMenuItem(driver, "Save to keep solving");
      const written = await driver.wait(async () => existsSync(threeWaySolve) && statSync(threeWaySolve).size > 12 &&
        (await driver.findElements(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']"))).length > 0, 300_000).catch(() => false);
      const saveErrors = await Promise.all((await driver.findElements(By.css(".step-error"))).map((e) => e.getText()));
      if (!written) {
        await screenshot(driver, "threeway-not-saved");
        throw new Error(`no three-player save after ${Date.now() - saveStarted} ms: ${saveErrors.join(" ")} ${await statusText(driver)}`);
      }
      const saved = readFileSync(threeWaySolve);
      console.log(`INFO three-player "Save to keep solving": ${saved.length} bytes in ${Date.now() - saveStarted} ms`);
      const savedHeader = JSON.parse(saved.subarray(12, 12 + saved.readUInt32LE(8)).toString("utf8"));
      check("a three-player solve saves with its third range and iteration count",
        savedHeader.config.third !== undefined && savedHeader.draft.players === 3 && savedHeader.compact === false &&
        savedHeader.iteration === iterationsOf(stopped) && iterationsOf(stopped) > 0,
        `${savedHeader.iteration} / ${stopped}`);
      const openStarted = Date.now();
      await fileMenuItem(driver, "Open a Quorvanta solve…");
      // The status leaves its stopped figures while the solve is read back in (a small spot may be quicker than a look).
      await driver.wait(async () => (await driver.findElements(By.css(".step-error"))).length > 0 ||
        !/^(Stopped|Solved|Finished) /.test(await statusText(driver)), 10_000).catch(() => {});
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 300_000);
      const stepErrors = await Promise.all((await driver.findElements(By.css(".step-error"))).map((e) => e.getText()));
      const reopened = await statusText(driver);
      console.log(`INFO three-player save of ${saved.length} bytes opened in ${Date.now() - openStarted} ms`);
      check("a saved three-player solve opens at its iteration count", stepErrors.length === 0 && iterationsOf(reopened) === savedHeader.iteration,
        `${reopened} / ${savedHeader.iteration} ${stepErrors.join(" ")}`);
      const reopenedSeats = await driver.findElements(By.css("main[aria-label='Postflop'] .table-picture .seat, main[aria-label='Postflop'] .seats .seat"));
      check("the reopened solve shows three seats", reopenedSeats.length === 3, String(reopenedSeats.length));
      await screenshot(driver, "threeway-reopened");

      // The later steps start from a two-player draft in the Preflop mode.
      await driver.executeScript("localStorage.setItem('quorvanta.spot.v1', arguments[0])", JSON.stringify({ ...draft, third: undefined }));
      await driver.findElement(button("Preflop")).click();
    });

    await step("three-way compare", async () => {
      // The reopened three-player solve kept as the baseline, the flop bet changed from 50% to 75% and solved again:
      // Compare sets the two side by side at the root and after the bet, for the three seats.
      const twoPlayerDraft = await driver.executeScript("return localStorage.getItem('quorvanta.spot.v1')");
      await driver.findElement(button("Postflop")).click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='SB to act']"))).length > 0, 20_000);
      const kept = iterationsOf(await statusText(driver));
      const studyView = (name) => driver.findElement(By.xpath(`//div[@aria-label='Study view' and not(ancestor::main[@hidden])]/button[normalize-space(.)='${name}']`)).click();
      await studyView("Compare");
      await driver.findElement(button("Keep this solve as the baseline")).click();
      const head = await driver.wait(async () => {
        const found = await driver.findElements(By.css(".compare-head"));
        return found.length > 0 ? found[0].getText() : false;
      }, 30_000);
      // The count may be written with or without thousands separators.
      const keptHead = (text) => text.replaceAll(",", "").startsWith(`Comparing with this solve at ${kept} iterations`);
      check("the kept three-player solve is named after its iterations", kept > 0 && keptHead(head) && head.includes(", kept at "), `${kept} / ${head}`);
      const valueRows = () => driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) .compare-values tbody tr")].map((r) => [...r.cells].map((c) => c.textContent.trim()))`);
      await driver.wait(async () => (await valueRows()).length === 3, 30_000).catch(() => {});
      const same = await valueRows();
      check("beside itself the three seats' values are unchanged", same.map((r) => r[0]).join(",") === "SB,BB,BTN" && same.every((r) => r[3] === "0" && r[1] === r[2]), JSON.stringify(same));

      const setup = await openSetup(driver);
      await typeInto(driver, await setup.findElement(By.xpath(".//input[@aria-label='Every player flop bet sizes']")), "75");
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, /^Solving/, 60_000);
      await driver.wait(async () => iterationsOf(await statusText(driver)) >= 100, 120_000).catch(() => {});
      await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Finished)/, 30_000);
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='SB to act']"))).length > 0, 20_000);
      const labels = await Promise.all((await driver.findElements(By.css("main:not([hidden]) .actions .action-label"))).map((e) => e.getText()));
      check("the new solve bets 75%", labels.join(",") === "Check,Bet 75%", labels.join(","));

      // The root: the baseline bet 50% where the solve on screen bets 75%.
      const playRows = () => driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) .compare-play tbody tr")].map((r) => [...r.cells].map((c) => c.textContent.trim()))`);
      await driver.wait(async () => (await playRows()).length === 3 && (await valueRows()).length === 3, 30_000).catch(() => {});
      const compareHead = await driver.findElement(By.css("main:not([hidden]) .compare-head")).getText();
      check("the baseline keeps its name after the new build", keptHead(compareHead), compareHead);
      const rootValues = await valueRows();
      const figure = /^[\u2212-]?[0-9][0-9.,]*/;
      check("Values here sets the three seats' values side by side", rootValues.map((r) => r[0]).join(",") === "SB,BB,BTN" &&
        rootValues.every((r) => figure.test(r[1]) && figure.test(r[2])), JSON.stringify(rootValues));
      const rootPlay = await playRows();
      const playTitle = await driver.executeScript(`return document.querySelector("main:not([hidden]) .compare-play h3")?.textContent.trim() ?? ""`);
      check("How SB plays: Check on both sides, each bet size on its own side", playTitle === "How SB plays" &&
        rootPlay[0]?.[0] === "Check" && /%$/.test(rootPlay[0][1]) && /%$/.test(rootPlay[0][2]) &&
        rootPlay[1]?.[0] === "Bet 75%" && rootPlay[1][1] === "not there" && /%$/.test(rootPlay[1][2]) &&
        rootPlay[2]?.[0] === "Bet 50%" && /%$/.test(rootPlay[2][1]) && rootPlay[2][2] === "not there", JSON.stringify([playTitle, rootPlay]));
      const classRows = await driver.executeScript(`return document.querySelectorAll("main:not([hidden]) .compare-classes tbody tr").length`);
      const handRows = await driver.executeScript(`return document.querySelectorAll("main:not([hidden]) .compare-hands tbody tr").length`);
      check("By kind of hand and Hands that changed most have rows", classRows > 0 && handRows > 0 && handRows <= 40, `${classRows} / ${handRows}`);
      const alerts = await driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) .compare-view [role='alert'], main:not([hidden]) .compare-missing, main:not([hidden]) .compare-boards")].map((e) => e.textContent)`);
      check("no error and nothing missing at the root", alerts.length === 0, JSON.stringify(alerts));
      await screenshot(driver, "threeway-compare");

      // After the bet: the baseline follows its own size, BB acts on both sides.
      const bet = await driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) button.action")].find((b) => b.querySelector(".action-label")?.textContent === "Bet 75%") ?? null`);
      if (!bet) throw new Error("no Bet 75% button at the root");
      await bet.click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='BB to act']"))).length > 0, 20_000);
      await driver.wait(async () => {
        const title = await driver.executeScript(`return document.querySelector("main:not([hidden]) .compare-play h3")?.textContent.trim() ?? ""`);
        return title === "How BB plays" || (await driver.findElements(By.css("main:not([hidden]) .compare-missing"))).length > 0;
      }, 30_000).catch(() => {});
      const missing = await driver.executeScript(`return document.querySelector("main:not([hidden]) .compare-missing")?.textContent ?? null`);
      const betValues = await valueRows();
      const betPlay = await playRows();
      check("after the bet Compare reads the baseline's own bet", missing === null && betValues.map((r) => r[0]).join(",") === "SB,BB,BTN" &&
        betValues.every((r) => figure.test(r[1]) && figure.test(r[2])), JSON.stringify({ missing, betValues }));
      check("How BB plays facing the two sizes", betPlay.length > 0 && betPlay.some((r) => r[0] === "Fold" && /%$/.test(r[1]) && /%$/.test(r[2])), JSON.stringify(betPlay));
      await screenshot(driver, "threeway-compare-bet");

      // The solve saved by the step before (bet 50%) as the baseline: the engine opens it where it lies in the file.
      const savedFile = readFileSync(threeWaySolve);
      const savedIterations = JSON.parse(savedFile.subarray(12, 12 + savedFile.readUInt32LE(8)).toString("utf8")).iteration;
      await driver.findElement(button("Compare with a saved solve…")).click();
      const fileHead = `Comparing with three-way.plosolve (${savedIterations} iterations)`;
      await driver.wait(async () => (await driver.findElement(By.css("main:not([hidden]) .compare-head")).getText()).startsWith(fileHead), 120_000).catch(() => {});
      await driver.wait(async () => (await valueRows()).length === 3 || (await driver.findElements(By.css("main:not([hidden]) .compare-missing"))).length > 0, 30_000).catch(() => {});
      const fromFile = {
        head: (await driver.findElement(By.css("main:not([hidden]) .compare-head")).getText()).split("\n")[0],
        values: await valueRows(),
        alerts: await driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) .compare-view [role='alert'], main:not([hidden]) .compare-missing")].map((e) => e.textContent)`),
      };
      check("a saved three-player solve at the other size is set beside this one", fromFile.head.startsWith(fileHead) && fromFile.alerts.length === 0 &&
        fromFile.values.map((r) => r[0]).join(",") === "SB,BB,BTN" && fromFile.values.every((r) => figure.test(r[1]) && figure.test(r[2])), JSON.stringify(fromFile));
      await screenshot(driver, "threeway-compare-saved");

      await driver.findElement(button("Clear the baseline")).click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//h3[normalize-space(.)='Compare two solutions']"))).length === 1, 10_000);
      await studyView("Hands");
      // The later steps start from a two-player draft in the Preflop mode.
      if (twoPlayerDraft !== null) await driver.executeScript("localStorage.setItem('quorvanta.spot.v1', arguments[0])", twoPlayerDraft);
      await driver.findElement(button("Preflop")).click();
    });

    await step("spot from a preflop solution", async () => {
      // A synthetic MonkerSolver save (written by Vitest into the folder the host grants reads in), and a cut copy.
      const folder = `${process.env.XDG_DATA_HOME}/quorvanta/monker-saves`;
      execFileSync(`${pageFolder}/node_modules/.bin/vitest`, ["run", "src/preflop/monker/windowSaves.test.ts"], {
        cwd: pageFolder, env: { ...process.env, QUORVANTA_MONKER_SAVES: folder }, stdio: ["ignore", "ignore", "inherit"], timeout: 180_000,
      });
      const good = `${folder}/newer-deflated.mkr`;
      const whole = readFileSync(good);
      writeFileSync(`${folder}/cut.mkr`, whole.subarray(0, whole.length >> 1));
      await driver.findElement(button("Postflop")).click();
      const { setup, fields } = await limpedFlopFromFile(driver, good, "BTN", "preflop-import");
      check("the dialog fills the setup with the line's pot, stack and names", fields === "2,99,1,BB,BTN", fields);
      const counts = await Promise.all((await setup.findElements(By.css(".range-count"))).map((e) => e.getText()));
      check("the dialog fills both ranges", counts.length === 2 && counts.every((c) => /^[0-9,]+ hands$/.test(c)), counts.join(" | "));
      check("the dialog closed on the hand-over", (await driver.findElements(dialogNamed("Spot from a preflop solution"))).length === 0);
      await screenshot(driver, "preflop-import-setup");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.executeScript("quorvantaTest.openPreflopImport(arguments[0])", `${folder}/cut.mkr`);
      const alert = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog']//*[@role='alert']")))[0], 20_000);
      const said = await alert.getText();
      // Cut in half, the archive has lost its directory at the end: the reader's reason follows the file's name.
      check("a cut save gives the file's name and the reader's reason", said.startsWith("cut.mkr could not be opened. ") && said.length > 30, said);
      check("a cut save offers nothing else", (await driver.findElements(button("Set up this spot"))).length === 0);
      await screenshot(driver, "preflop-import-cut");
      await driver.findElement(dialogNamed("Spot from a preflop solution")).findElement(button("Cancel")).click();
      await driver.findElement(button("Preflop")).click();
    });

    await step("locks and run-outs", async () => {
      // A small turn spot: lock OOP's first decision to always check, hold OOP to a style, unlock all, then the run-outs.
      await driver.findElement(button("Postflop")).click();
      const setup = await openExampleSetup(driver);
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h");
      const ranges = await driver.executeScript(`
        const small = (t) => t.split(",").filter((h) => !/Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 600).join(",");
        return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, new RegExp(FIGURES), 120_000);
      if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
      const facts = () => driver.executeScript(`return [...document.querySelectorAll(".lock-facts .fact")].map((f) => f.textContent.trim())`);
      const lockButton = () => driver.findElement(By.css(".lock-tools .lock-anchor:first-child .lock-button"));
      await driver.wait(async () => (await driver.findElements(By.css(".lock-tools .lock-button"))).length === 2, 10_000);
      await (await lockButton()).click();
      const popover = await driver.wait(async () => (await driver.findElements(dialogNamed("Lock")))[0], 5_000);
      const boxes = await popover.findElements(By.css(".lock-entry input"));
      for (const [i, b] of boxes.entries()) await typeInto(driver, b, i === 0 ? "100" : "0");
      const total = await popover.findElement(By.css(".lock-total")).getText();
      await screenshot(driver, "lock-popover");
      await popover.findElement(button("Every hand at these frequencies")).click();
      await driver.wait(async () => (await facts()).some((f) => f.startsWith("Locked decisions")), 30_000).catch(() => {});
      const locked = await facts();
      check("locking Check at 100% shows Locked decisions 1", total === "Total 100%" && locked.includes("Locked decisions 1 Unlock all"),
        `${total} / ${JSON.stringify(locked)}`);
      // The button follows the node's lock flags, which come with the node's next view after the count.
      await driver.wait(async () => (await (await lockButton()).getText()) === "Locked", 10_000).catch(() => {});
      check("the lock button reads Locked", (await (await lockButton()).getText()) === "Locked");

      await driver.findElement(By.css(".lock-tools .lock-anchor:last-child .lock-button")).click();
      const profile = await driver.wait(async () => (await driver.findElements(dialogNamed("Player profile")))[0], 5_000);
      await driver.executeScript(`const s = document.querySelector(".profile-style select"); s.value = "Nit"; s.dispatchEvent(new Event("change", { bubbles: true }));`);
      await screenshot(driver, "profile-popover");
      await profile.findElement(button("Hold OOP to this")).click();
      await driver.wait(async () => (await facts()).some((f) => f.startsWith("Player profiles")), 30_000).catch(() => {});
      const profiled = await facts();
      check("a profile shows in the facts", profiled.includes("Player profiles OOP: Nit"), JSON.stringify(profiled));
      await screenshot(driver, "locks-facts");
      await driver.findElement(button("Unlock all")).click();
      await driver.wait(async () => (await facts()).length === 0, 30_000).catch(() => {});
      check("Unlock all clears locks and profiles", (await facts()).length === 0 &&
        (await driver.findElement(By.css(".lock-tools .lock-anchor:last-child .lock-button")).getText()) === "Profile", JSON.stringify(await facts()));

      // OOP checks, IP checks: the river card is dealt next.
      for (let i = 0; i < 2; i++) {
        const check = By.xpath("//div[@class='actions']/button[.//span[@class='action-label' and .='Check']]");
        await driver.wait(async () => (await driver.findElements(check)).length > 0 && (await driver.findElement(check)).isEnabled(), 20_000);
        await driver.findElement(check).click();
        await driver.wait(async () => (await trailSteps(driver)).length === i + 1, 20_000);
      }
      await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Run-outs']")).click();
      await driver.wait(async () => (await driver.findElements(By.css(".runout-row[data-card]"))).length > 0, 120_000).catch(() => {});
      const cards = await driver.executeScript(`return [...document.querySelectorAll(".runout-row[data-card]")].map((r) => r.dataset.card)`);
      check("the Run-outs view at a chance node lists the cards that can come", cards.length >= 40 && cards[0] === "As", `${cards.length}: ${cards.slice(0, 4)}`);
      await screenshot(driver, "runouts-list");
      await driver.findElement(button("Grid")).click();
      await screenshot(driver, "runouts-grid");
      await driver.findElement(button("List")).click();
      await driver.findElement(By.css(".runout-row[data-card='As']")).click();
      await driver.wait(async () => (await trailSteps(driver)).length === 3, 20_000).catch(() => {});
      const trail = await trailSteps(driver);
      check("a run-out row deals its card and shows Hands", trail.length === 3 && (await driver.findElements(By.css(".hands-view"))).length === 1, trail.join(" | "));
    });

    await step("compare", async () => {
      // A small river spot kept as the baseline, then Check locked at 100%: Compare sets the two side by side.
      await driver.findElement(button("Postflop")).click();
      const setup = await openExampleSetup(driver);
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h4s");
      const ranges = await driver.executeScript(`
        const small = (t) => t.split(",").filter((h, i) => i % 25 === 0 && !/4s|Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 600).join(",");
        return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 10_000);
      await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Compare']")).click();
      await driver.findElement(button("Keep this solve as the baseline")).click();
      const head = await driver.wait(async () => {
        const found = await driver.findElements(By.css(".compare-head"));
        return found.length > 0 ? found[0].getText() : false;
      }, 20_000);
      check("keeping the solve names it after its iterations and the time", /^Comparing with this solve at [\d,]+ iterations, kept at \d\d:\d\d/.test(head), head);
      await driver.wait(async () => (await driver.findElements(By.css(".compare-values tbody tr"))).length === 2, 20_000);
      const before = await driver.executeScript(`return [...document.querySelectorAll(".compare-values tbody tr")].map((r) => r.cells[3].textContent)`);
      check("beside itself every change reads 0", before.every((t) => t === "0"), before.join("|"));
      const actions = (await driver.findElements(By.css(".actions .action"))).length;
      const solvedAt = iterationsOf(await statusText(driver));
      const locked = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        quorvantaTest.lockDecision([1, ...Array(${actions} - 1).fill(0)]).then(done, (e) => done(String(e)));`);
      check("locking Check at 100% counts one locked decision", locked === 1, String(locked));
      await driver.wait(async () => {
        const status = await statusText(driver);
        return /^(Stopped|Solved|Finished) /.test(status) && iterationsOf(status) > solvedAt;
      }, 180_000);
      await driver.wait(async () => {
        const play = await driver.executeScript(`return document.querySelector(".compare-play tbody tr")?.cells[2].textContent ?? ""`);
        return play === "100%";
      }, 60_000).catch(() => {});
      const changes = await driver.executeScript(`return [...document.querySelectorAll(".compare-values tbody tr")].map((r) => [r.cells[3].textContent, r.cells[3].className])`);
      check("Values here shows signed changes once Check is locked",
        changes.length === 2 && changes.some(([t]) => /^[+\u2212]\d/.test(t)) &&
        changes.every(([t, c]) => (t.startsWith("+") ? c.includes("good") : t.startsWith("\u2212") ? c.includes("warn") : true)), JSON.stringify(changes));
      const play = await driver.executeScript(`return [...document.querySelectorAll(".compare-play tbody tr")].map((r) => [...r.cells].map((c) => c.textContent.trim()).join(" "))`);
      check("How OOP plays shows Check at 100% now", play[0]?.startsWith("Check") && play[0].includes("100%"), play.join(" | "));
      await screenshot(driver, "compare");
      await driver.executeScript(`document.querySelector(".compare-hands")?.scrollIntoView()`);
      const moved = await driver.executeScript(`return document.querySelectorAll(".compare-hands tbody tr").length`);
      check("Hands that changed most lists up to 40 hands", moved > 0 && moved <= 40, String(moved));
      await screenshot(driver, "compare-hands");
      await driver.findElement(button("Clear the baseline")).click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//h3[normalize-space(.)='Compare two solutions']"))).length === 1, 10_000);
      await driver.findElement(button("Preflop")).click();
    });

    await step("hand history", async () => {
      // The synthetic CO vs BB hand of the page's tests, pasted; its turn spot solved small; the hand-line steps followed.
      await driver.findElement(button("Postflop")).click();
      await openExampleSetup(driver);
      if (await setupOpen(driver)) await driver.actions().sendKeys(Key.ESCAPE).perform();
      const hand = /CO_VS_BB = `([^`]*)`/.exec(readFileSync(`${pageFolder}/src/handHistory/fixtures.ts`, "utf8"))[1];
      await fileMenuItem(driver, "From a hand history…");
      await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history"))).length > 0, 5_000);
      await driver.executeScript(`
        const box = document.querySelector("[role=dialog] textarea");
        box.value = arguments[0];
        box.dispatchEvent(new Event("input", { bubbles: true }));`, hand);
      const facts = () => driver.executeScript(`return Object.fromEntries([...document.querySelectorAll("[role=dialog] .hand-spot .fact")]
        .map((f) => [f.querySelector("dt").textContent, f.querySelector("dd").textContent]))`);
      const flop = await facts();
      const chips = (t) => Number(/^([0-9.]+) chips$/.exec(t ?? "")?.[1] ?? NaN);
      // Amounts come in the setup's chips per big blind: 7.5 and 96.5 big blinds.
      check("the pasted hand's flop spot: players, pot and stack in proportion, the preflop story",
        flop.Players === "BB (Fay) acts first, CO (Cid) second" && chips(flop.Pot) * 96.5 === chips(flop["Stack behind"]) * 7.5 &&
        flop.Before === "CO raises to 3.5, BB calls (sizes in big blinds)", JSON.stringify(flop));
      await screenshot(driver, "hand-history");
      await driver.findElement(dialogNamed("Spot from a hand history")).findElement(button("Turn")).click();
      await driver.findElement(dialogNamed("Spot from a hand history")).findElement(button("Set up this spot")).click();
      await openSetup(driver);
      const fields = await driver.executeScript(`return ["setup-board-text", "setup-pot", "setup-stack", "setup-bb", "setup-name-0", "setup-name-1"]
        .map((id) => document.getElementById(id).value)`);
      const bb = Number(fields[3]);
      check("Set up this spot fills board, pot, stack and names", fields[0] === "QsJd8h7c" && Number(fields[1]) === 17.5 * bb &&
        Number(fields[2]) === 91.5 * bb && fields[4] === "BB" && fields[5] === "CO", fields.join(","));
      const ranges = await driver.executeScript(`
        const small = (t) => t.split(",").filter((h) => !/Qs|Jd|8h|7c/.test(h.slice(0, 8))).slice(0, 800).join(",");
        return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await driver.findElement(dialogNamed("Spot setup")).findElement(button("Solve this spot")).click();
      await waitStatus(driver, new RegExp(FIGURES), 120_000);
      if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
      const steps = () => driver.findElements(By.css(".hand-line .hand-steps button"));
      await driver.wait(async () => (await steps()).length === 4, 20_000);
      const texts = await Promise.all((await steps()).map((b) => b.getText()));
      check("the hand-line panel lists the turn's steps, the bet at the solve's size",
        texts[0] === "BB checks" && /^CO bets [0-9.]+ as (Bet \d+%|All-in)$/.test(texts[1]) && texts[3] === "CO folds", texts.join(" | "));
      const actor = (who) => By.xpath(`//div[@class='decision']/h3[normalize-space(.)='${who} to act']`);
      await (await steps())[1].click();
      await driver.wait(async () => (await driver.findElements(actor("CO"))).length > 0, 10_000);
      check("a step goes to where it was played and is marked current", (await (await steps())[1].getAttribute("aria-current")) === "step");
      await screenshot(driver, "hand-line");
      await (await steps())[0].click();
      await driver.wait(async () => (await driver.findElements(actor("BB"))).length > 0, 10_000);
      check("the first step goes back to the root", (await (await steps())[0].getAttribute("aria-current")) === "step");
      await driver.findElement(button("Forget the hand")).click();
      check("Forget the hand drops the panel", (await driver.findElements(By.css(".hand-line"))).length === 0);

      // Figures: the forum picture from the click to its bytes (fonts, drawing, PNG encoding), and a paste of 1,000 hands read.
      // The forum menu is Hands'; an earlier step may have left another view on screen.
      await driver.findElement(By.xpath("//div[@aria-label='Study view' and not(ancestor::main[@hidden])]/button[normalize-space(.)='Hands']")).click();
      await driver.wait(async () => (await driver.findElements(By.css("[title='Copy this decision for a forum post']"))).length > 0, 10_000);
      const picture = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const kept = { ...quorvantaFiles };
        let from = 0;
        quorvantaFiles.chooseSaveFile = async () => "/tmp/hand-line.png";
        quorvantaFiles.writeFile = async (_, blob) => {
          const ms = performance.now() - from;
          Object.assign(quorvantaFiles, kept);
          done({ ms, bytes: blob.size });
        };
        document.querySelector("[title='Copy this decision for a forum post']").click();
        requestAnimationFrame(() => {
          const save = [...document.querySelectorAll("button[role=menuitem]")].find((b) => b.querySelector("strong")?.textContent === "Save as a picture");
          from = performance.now();
          save.click();
        });`);
      console.log(`INFO forum picture, click to PNG bytes (draw at 1,920 px and encode): ${picture.ms.toFixed(1)} ms, ${picture.bytes} bytes`);
      await fileMenuItem(driver, "From a hand history…");
      await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history"))).length > 0, 5_000);
      const paste = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const box = document.querySelector("[role=dialog] textarea");
        box.value = Array.from({ length: 1000 }, () => arguments[0]).join("\\n\\n");
        const from = performance.now();
        box.dispatchEvent(new Event("input", { bubbles: true }));
        const wait = () => /of 1000/.test(document.querySelector(".hand-pick")?.textContent ?? "") ? done(performance.now() - from) : requestAnimationFrame(wait);
        wait();`, hand);
      console.log(`INFO a paste of 1,000 hands, read and listed: ${paste.toFixed(1)} ms`);
      check("a paste of 1,000 hands lists them all", paste > 0);
      await driver.findElement(dialogNamed("Spot from a hand history")).findElement(button("Cancel")).click();
    });

    await step("training", async () => {
      // A small solved river spot: a drill answered by key, review of the misses, one hand played, the session under Progress.
      await driver.findElement(button("Postflop")).click();
      const setup = await openExampleSetup(driver);
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h4s");
      const ranges = await driver.executeScript(`
        // Every 25th hand, so that the range holds more than one kind of hand.
        const small = (t) => t.split(",").filter((h) => !/4s|Qs|Jd|8h|7h/.test(h.slice(0, 8))).filter((_, i) => i % 25 === 0).slice(0, 300).join(",");
        return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await setup.findElement(button("Solve this spot")).click();
      // The solve shown before may have finished already: wait for this one to start first.
      await driver.wait(async () => !/^(Stopped|Solved|Finished) /.test(await statusText(driver)), 10_000).catch(() => {});
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
      await driver.findElement(button("Train")).click();
      const text = async (css) => (await driver.findElements(By.css(css)).then((f) => (f[0] ? f[0].getText() : "")));
      await driver.wait(async () => (await driver.findElements(By.css(".train-question .train-hand"))).length > 0, 20_000);
      const panelFreq = await driver.findElements(By.css(".action-panel .action-freq"));
      check("the action panel hides its frequencies in Train", panelFreq.length === 0, String(panelFreq.length));
      await driver.executeScript("document.activeElement?.blur()");
      await driver.actions().sendKeys("1").perform();
      const verdict = await text(".train-verdict");
      check("key 1 answers with a verdict", /^(Best play|Correct|Inaccuracy|Mistake|Blunder)/.test(verdict), verdict);
      const tally = await text(".train-tally");
      check("the tally counts the answer", tally.includes("1 hand this session"), tally);
      await screenshot(driver, "training-drill");
      // Answer each action in turn until a hand is missed (at most 40 hands).
      let misses = "";
      for (let i = 0; i < 40 && misses === ""; i++) {
        await driver.actions().sendKeys(Key.ENTER).perform();
        const keys = (await driver.findElements(By.css(".train-question .train-action"))).length;
        await driver.actions().sendKeys(String(1 + (i % keys))).perform();
        misses = await driver.executeScript(`const l = [...document.querySelectorAll(".train-links button")].find((b) => b.textContent.startsWith("Go through")); return l ? l.textContent : "";`);
      }
      const missed = await driver.executeScript(`return [...document.querySelectorAll(".train-recent li")].filter((li) => !/Best play|Correct/.test(li.textContent)).map((li) => li.querySelector(".mono").textContent)`);
      if (check("a missed hand offers a review", misses !== "", misses)) {
        await driver.findElement(button(misses)).click();
        const asked = [];
        for (let i = 0; i < 3; i++) {
          const eyebrow = await text(".train-question .eyebrow");
          if (!eyebrow.includes("going through")) break;
          asked.push(await driver.findElement(By.css(".train-hand")).getAttribute("data-hand"));
          await driver.actions().sendKeys(String((await driver.findElements(By.css(".train-question .train-action"))).length)).perform();
          await driver.actions().sendKeys(Key.ENTER).perform();
        }
        check("review mode asks the missed hands", asked.length > 0 && asked.every((h) => missed.includes(h)), `${asked.join(",")} of ${missed.join(",")}`);
        await screenshot(driver, "training-review");
      }

      await driver.findElement(button("Play a hand")).click();
      await driver.findElement(button("Deal a hand")).click();
      const ended = await driver.wait(async () => {
        if ((await driver.findElements(By.css(".train-outcome"))).length > 0) return true;
        if ((await driver.findElements(By.css(".train-play .train-action"))).length > 0) await driver.actions().sendKeys("1").perform();
        return false;
      }, 30_000).catch(() => false);
      const outcome = await text(".train-outcome");
      check("a played hand ends at a fold or showdown", ended && /^(You fold\.|\S+ folds: the pot is yours\.|Showdown: .*)$/.test(outcome), outcome);
      await screenshot(driver, "training-play");
      const before = (await trailSteps(driver)).length;
      await driver.executeScript("document.activeElement?.blur()");
      await driver.actions().sendKeys(Key.BACK_SPACE).perform();
      await driver.sleep(300);
      const after = (await trailSteps(driver)).length;
      check("Backspace does not step back while a hand is played", before > 0 && after === before, `${before} → ${after}`);

      await driver.findElement(button("Progress")).click();
      const progress = await text(".train-progress .train-tally");
      check("Progress shows the session", /^1 session/.test(progress), progress);
      await screenshot(driver, "training-progress");
      // A corrupt stored history reads as none, without an error; the good one comes back with it.
      const kept = await driver.executeScript("return localStorage.getItem('quorvanta.training.v1')");
      await driver.executeScript("localStorage.setItem('quorvanta.training.v1', '[{\"started\":\"x\"}, 3')");
      await reloadPage(driver);
      await driver.findElement(button("Train")).click();
      await driver.findElement(button("Progress")).click();
      const empty = await text(".train-progress");
      check("a corrupt history leaves an empty Progress", empty.startsWith("No training yet") && (await driver.findElements(By.css("main[aria-label='Postflop'] .error"))).length === 0, empty);
      await driver.executeScript("localStorage.setItem('quorvanta.training.v1', arguments[0])", kept);
      await driver.findElement(button("Study")).click();
    });

    await step("equity", async () => {
      // Two lists of 5,000 hands each, remembered from an earlier visit: sampled on every worker until the stopping rule.
      const list = (seed) => {
        // mulberry32: 32-bit integer steps only.
        let x = seed >>> 0;
        const next = () => {
          x = (x + 0x6d2b79f5) >>> 0;
          let t = Math.imul(x ^ (x >>> 15), 1 | x);
          t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
          return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
        };
        const hands = new Set();
        while (hands.size < 5_000) {
          const cards = new Set();
          while (cards.size < 4) cards.add(Math.floor(next() * 52));
          hands.add([...cards].sort((a, b) => b - a).map((c) => "23456789TJQKA"[c >> 2] + "cdhs"[c & 3]).join(""));
        }
        return [...hands].join(",");
      };
      await driver.executeScript("localStorage.setItem('quorvanta.equity.v1', arguments[0])",
        JSON.stringify({ board: "", dead: "", players: [list(1), list(2)] }));
      const cores = await driver.executeScript("return navigator.hardwareConcurrency");
      const workers = Math.max(1, Math.min(8, cores - 1));
      const shares = async () => (await Promise.all((await driver.findElements(By.css(".equity-share"))).map((e) => e.getText()))).join(" ");
      // Timed in the page, from the click or the new text to the status line's change, so the driver's own
      // round trips are not counted.
      const timed = (element, action, prefix) => driver.executeAsyncScript(`
        const [element, action, prefix, done] = arguments;
        const started = performance.now();
        const look = () => {
          const line = document.querySelector(".equity-status");
          return line && line.textContent.startsWith(prefix) ? line.textContent : null;
        };
        // The first line after the action: the old figures must not stay beside new boxes.
        let first = null;
        const watch = new MutationObserver(() => {
          first ??= document.querySelector(".equity-status")?.textContent ?? "";
          const text = look();
          if (text) { watch.disconnect(); done({ text, first, ms: Math.round(performance.now() - started) }); }
        });
        watch.observe(document.body, { subtree: true, childList: true, characterData: true });
        if (action === "click") element.click();
        else {
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(element, action);
          element.dispatchEvent(new Event("input", { bubbles: true }));
        }`, element, action, prefix);
      const done = /^Done: [\d,]+ deals drawn at random, within ±0\.(0\d|10) points 19 times in 20\.$/;
      await driver.manage().setTimeouts({ script: 120_000 });
      await driver.findElement(button("Postflop")).click();
      const tab = await driver.findElement(By.xpath("//nav[@aria-label='Postflop tabs']/button[normalize-space(.)='Equity']"));
      const ranges = await timed(tab, "click", "Done:");
      check("two remembered lists of hands are sampled until the figures are precise enough", done.test(ranges.text), ranges.text);
      console.log(`INFO equity, two 5,000-hand lists on ${workers} workers (${cores} cores): ${ranges.text} ${ranges.ms} ms from opening the tab (250 ms of it waiting for more input)`);
      await screenshot(driver, "equity-ranges");
      // "Start again": the default players on an empty board, sampled too.
      const sampled = await timed(await driver.findElement(button("Start again")), "click", "Done:");
      check("Start again samples the default players on an empty board", done.test(sampled.text) && sampled.first === "Working it out…",
        `${sampled.first} → ${sampled.text}`);
      console.log(`INFO equity, AsAhKsKh vs JdTd9c8c on ${workers} workers: ${sampled.text} ${sampled.ms} ms (250 ms of it waiting for more input)`);
      // The same players on a flop: every board dealt, exactly.
      const board = await driver.findElement(By.css("input[placeholder='None, or QsJd8h']"));
      const exact = await timed(board, "Qh7s2d", "Exact:");
      check("the Equity tab deals every flop board exactly", exact.text === "Exact: 820 boards dealt." && !exact.first.startsWith("Done"),
        `${exact.first} → ${exact.text}`);
      check("AsAhKsKh against JdTd9c8c on Qh7s2d", (await shares()) === "81.95% 18.05%", await shares());
      console.log(`INFO equity, exact 820-board flop shown ${exact.ms} ms after the board was typed (250 ms of it waiting for more input)`);
      await screenshot(driver, "equity-exact");
      // The two lists again, typed this time, on workers that have run before.
      const boxes = await driver.findElements(By.css(".equity-player input"));
      await driver.executeScript(`
        const [box, text] = arguments;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, text);
        box.dispatchEvent(new Event("input", { bubbles: true }));`, boxes[1], list(2));
      await driver.executeScript(`
        const [box] = arguments;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, "");
        box.dispatchEvent(new Event("input", { bubbles: true }));`, board);
      const again = await timed(boxes[0], list(1), "Done:");
      check("typed lists are sampled too", done.test(again.text), again.text);
      console.log(`INFO equity, the two lists again on warm workers: ${again.text} ${again.ms} ms (250 ms of it waiting for more input)`);
      await driver.manage().setTimeouts({ script: 60_000 });
      await driver.findElement(By.xpath("//nav[@aria-label='Postflop tabs']/button[normalize-space(.)='Study']")).click();
      await driver.findElement(button("Preflop")).click();
    });

    await step("batch", async () => {
      await driver.findElement(button("Postflop")).click();
      // Narrow ranges keep the flop solves small; the draft's own come back at the end.
      const setup = await openSetup(driver);
      const before = await driver.executeScript(
        "return [0, 1].map((p) => document.getElementById('setup-range-' + p).value).concat(document.getElementById('setup-board-text').value)");
      // E2E_BATCH_WIDE keeps the draft's own ranges, for figures.
      if (!process.env.E2E_BATCH_WIDE) {
        await pasteInto(driver, "setup-range-0", "AsAdKsKh, AcAdKcKh, AsAcTsTd, AdAc9s9d");
        await pasteInto(driver, "setup-range-1", "QcQdJcJh, 9c9dTcTh, 7s7d6s6d, 5h5c4h4d");
      }
      await setup.findElement(byLabel("Close setup")).click();
      await driver.findElement(button("Batch")).click();
      await pasteInto(driver, "batch-flops", "qsjd8h, 8hJdQs; AhKd2c");
      // E2E_BATCH_ITERATIONS measures the overhead beside longer solves.
      const iterations = Number(process.env.E2E_BATCH_ITERATIONS ?? 3);
      await typeInto(driver, await driver.findElement(By.id("batch-iterations")), String(iterations));
      const started = Date.now();
      await driver.findElement(button("Solve 2 flops")).click();
      await waitStatus(driver, /^Batch: flop [12] of 2$/, 10_000);
      await driver.wait(async () => (await driver.findElements(button("Solve 2 flops"))).length > 0, 1_200_000);
      const flopRows = async () => driver.executeScript(
        "return [...document.querySelectorAll('.batch-flops tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent))");
      const rows = await flopRows();
      console.log(`INFO a batch of two flops at ${iterations} iterations: ${Date.now() - started} ms; per flop ${JSON.stringify(
        await driver.executeScript("return quorvantaTest.batchTimes()"))}`);
      const leftOver = await driver.executeScript("return [...document.querySelectorAll('.batch-left-over')].map((p) => p.textContent).join(' ')");
      check("a batch of two flops reports two rows and their average",
        rows.length === 3 && rows[0][0] === "Average" && rows[1][0] === "QsJd8h" && rows[2][0] === "AhKd2c", `${JSON.stringify(rows)} ${leftOver}`);
      check("both flops' solves are kept", rows.slice(1).every((r) => r[r.length - 1] === "Open"), JSON.stringify(rows));
      const error = await driver.findElements(By.css(".batch-error"));
      check("the batch ran without an error", error.length === 0, error.length ? await error[0].getText() : "");
      await screenshot(driver, "batch-report");
      // Saving the report and its CSV through the host's dialog.
      await driver.findElement(button("Save report")).click();
      await driver.wait(async () => existsSync(batchReport), 20_000);
      const saved = JSON.parse(readFileSync(batchReport, "utf8"));
      check("the saved report holds both flops", saved.kind === "batch" && saved.rows.map((r) => r.board).join() === "QsJd8h,AhKd2c",
        JSON.stringify(saved).slice(0, 200));
      await driver.findElement(button("Export CSV")).click();
      await driver.wait(async () => existsSync(batchCsv), 20_000);
      const csv = readFileSync(batchCsv, "utf8").split("\n");
      check("the CSV has a header and a line per flop", csv.length === 3 && csv[0].startsWith("Board,Suits,Pairing,High card,Straights,"), csv[0]);
      // "Open" shows the kept solve in Study.
      await driver.findElement(By.xpath("//table[contains(@class,'batch-flops')]//tr[td[1]='AhKd2c']//button[normalize-space(.)='Open']")).click();
      await waitStatus(driver, /^(Stopped|Finished|Solved) /, 60_000);
      const status = await statusText(driver);
      check("Open shows the kept solve at its iterations", iterationsOf(status) === iterations, status);
      const foot = await driver.findElement(By.css(".postflop-foot")).getText();
      check("the kept solve is of that flop", foot.includes("Solving from the flop"), foot);
      await screenshot(driver, "batch-open");
      // A saved report opens again: here a copy cut to its first flop.
      writeFileSync(batchReportCopy, JSON.stringify({ ...saved, rows: saved.rows.slice(0, 1) }));
      await driver.findElement(button("Batch")).click();
      await driver.findElement(button("Open a report…")).click();
      await driver.wait(async () => (await flopRows()).length === 2, 20_000).catch(() => {});
      const reopened = await flopRows();
      const head = await driver.findElement(By.css(".batch-report-head strong")).getText();
      check("a saved report reopens, its flop still kept", reopened.length === 2 && reopened[1][0] === "QsJd8h" &&
        reopened[1][reopened[1].length - 1] === "Open" && head.startsWith("1 flop · pot "), `${head} ${JSON.stringify(reopened)}`);
      await screenshot(driver, "batch-reopened");
      await typeInto(driver, await (await openSetup(driver)).findElement(By.id("setup-board-text")), before[2]);
      await pasteInto(driver, "setup-range-0", before[0]);
      await pasteInto(driver, "setup-range-1", before[1]);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.findElement(button("Study")).click();
      await driver.findElement(button("Preflop")).click();
    });

    await step("preflop warm start and folder", async () => {
      // Runs after "saved solves" and "three-way", whose dialogs take the first answers of this window
      // (E2E_ONLY="saved solves,three-way,preflop warm start"). The moved folder lies below the data folder,
      // where the host lets the page read the saved file for "Spot from a preflop solution".
      rmSync(movedPreflopFolder, { recursive: true, force: true });
      mkdirSync(movedPreflopFolder, { recursive: true });
      // 25 bb, so the "preflop workspace" step's 20 bb game is a new solve.
      const { pane, drawer } = await quickHeadsUpSetup(driver, "25");
      await drawer.findElement(button("Solve this spot")).click();
      const word = () => pane.findElement(By.css(".status-word")).getText();
      const detail = async () => (await pane.findElements(By.css(".status-detail")))[0]?.getText() ?? "";
      await driver.wait(async () => /^[1-9][0-9,]* iterations/.test(await detail()), 120_000);
      await pane.findElement(button("Stop")).click();
      await driver.wait(async () => (await word()) === "Stopped", 30_000);
      const openSaved = async () => {
        await pane.findElement(button("File")).click();
        await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
        return driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
      };
      // The folder is cut short on screen; its title holds all of it.
      const folderText = (dialog) => dialog.findElement(By.css(".saved-folder")).getAttribute("title");

      let dialog = await openSaved();
      await dialog.findElement(button("Change…")).click();
      await driver.wait(async () => (await folderText(dialog)) === movedPreflopFolder, 20_000).catch(() => {});
      check("Change… moves the saved solves to the chosen folder", (await folderText(dialog)) === movedPreflopFolder, await folderText(dialog));
      check("the new folder lists nothing yet", (await dialog.getText()).includes("None yet."));
      await typeInto(driver, await dialog.findElement(By.xpath(".//input[@aria-label='Name to save under']")), "Warm check");
      await dialog.findElement(By.xpath(".//button[normalize-space(.)='Save' or normalize-space(.)='Replace']")).click();
      const entry = await driver.wait(async () => (await dialog.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Warm check']]")))[0], 120_000).catch(() => undefined);
      const file = readdirSync(movedPreflopFolder).find((f) => f.endsWith(".qvpf"));
      check("the save is listed and written in the chosen folder", entry !== undefined && file !== undefined, `${file} ${(await dialog.getText()).slice(0, 200)}`);
      await screenshot(driver, "preflop-moved-folder");

      // Start from this: the same spot, warm-started from the save.
      await entry.findElement(button("Start from this")).click();
      await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 20_000).catch(() => {});
      await driver.wait(async () => (await detail()).includes("started from Warm check"), 60_000).catch(() => {});
      check("Start from this solves again from the save", (await detail()).includes("started from Warm check") && ["Solving", "Stopping", "Stopped"].includes(await word()), `${await word()} ${await detail()}`);
      await screenshot(driver, "preflop-warm-start");
      if ((await word()) === "Solving") await pane.findElement(button("Stop")).click();
      await driver.wait(async () => (await word()) === "Stopped", 30_000).catch(() => {});

      // Graphs and Breakdown of the solve, with the equities the engine works out for them.
      await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Graphs']")).click();
      const equityLine = async () => (await pane.findElement(By.xpath(".//div[@class='fact'][dt='SB equity']/dd")).getText());
      await driver.wait(async () => /^[0-9.]+%$/.test(await equityLine()), 60_000).catch(() => {});
      check("Graphs loads the equities and the values panel shows SB's", /^[0-9.]+%$/.test(await equityLine()), await equityLine());
      const charts = await Promise.all((await pane.findElements(By.css(".preflop-graphs svg[role='img']"))).map((e) => e.getAttribute("aria-label")));
      check("Graphs draws the mix, equity and EV charts", charts.length === 3 && /^Equity\. SB averages [0-9.]+%, BB averages/.test(charts[1] ?? ""), charts.join(" | "));
      await screenshot(driver, "preflop-graphs");
      await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Breakdown']")).click();
      const cards = await driver.wait(async () => {
        const found = await Promise.all((await pane.findElements(By.css(".preflop-breakdown section h3"))).map((e) => e.getText()));
        const fair = (await pane.findElements(By.xpath(".//p[contains(., 'a fair share is 50%')]"))).length > 0;
        return fair && found.length === 6 ? found : null;
      }, 30_000).catch(() => null);
      check("Breakdown shows its six cards, equity among them", cards !== null, String(cards));
      await screenshot(driver, "preflop-breakdown");
      await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Hands']")).click();

      // Back to the folder the later steps use.
      dialog = await openSaved();
      await dialog.findElement(button("Change…")).click();
      await driver.wait(async () => (await folderText(dialog)) === defaultPreflopFolder, 20_000).catch(() => {});
      check("and back to the first folder", (await folderText(dialog)) === defaultPreflopFolder, await folderText(dialog));
      await dialog.findElement(By.xpath(".//button[@aria-label='Close']")).click();

      // The engine's own save read by the page in "Spot from a preflop solution", and a cut copy of it.
      const saved = `${movedPreflopFolder}/${file}`;
      const whole = readFileSync(saved);
      writeFileSync(`${movedPreflopFolder}/cut.qvpf`, whole.subarray(0, whole.length >> 1));
      await driver.findElement(button("Postflop")).click();
      const { fields } = await limpedFlopFromFile(driver, saved, "SB", "preflop-import-qvpf");
      check("a .qvpf saved by the engine fills the setup with the line's pot, stack and names", fields === "2,24,1,BB,SB", fields);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.executeScript("quorvantaTest.openPreflopImport(arguments[0])", `${movedPreflopFolder}/cut.qvpf`);
      const alert = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog']//*[@role='alert']")))[0], 20_000);
      const said = await alert.getText();
      // Cut in half, the save has lost the book at its end.
      check("a cut .qvpf gives the file's name and the reader's sentence",
        said === "cut.qvpf could not be opened. It was saved before saves held their ranges. Open it on the Preflop tab and save it again.", said);
      check("a cut .qvpf offers nothing else", (await driver.findElements(button("Set up this spot"))).length === 0);
      await screenshot(driver, "preflop-import-qvpf-cut");
      await driver.findElement(dialogNamed("Spot from a preflop solution")).findElement(button("Cancel")).click();
      await driver.findElement(button("Preflop")).click();
    });

    await step("engine", async () => {
      const r = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const t = quorvantaTest;
        const post = async (op, arg, text) => {
          const response = await fetch(t.endpointAddress("engine"), {
            method: "POST", headers: { "Content-Type": "text/plain" },
            body: t.encodeFrame(op, arg, new TextEncoder().encode(text ?? "")),
          });
          const a = t.decodeAnswer(new Uint8Array(await response.arrayBuffer()));
          return { status: response.status, code: a?.code, text: a ? new TextDecoder().decode(a.bytes) : "" };
        };
        (async () => {
          const spot = t.buildSpot(await t.exampleSpot());
          await post(0, 0);
          const created = await post(1, 0, JSON.stringify(spot));
          if (created.code < 0) return done({ error: created.text });
          const info = await post(3, created.code);
          await post(2, created.code);
          done({ info: info.text });
        })().catch((e) => done({ error: String(e) }));`);
      if (r.error) throw new Error(r.error);
      check("the engine counts the example's hands as the page does", r.info.includes('"hands":[14728,27089]'), r.info.slice(0, 200));
    });

    await step("engine paths", async () => {
      // From the page itself: a three-player save (96) and a folder of saved solves (52) outside
      // everything the user chose are refused by the bridge before the engine sees them, and nothing
      // is written: not the file, not a part file, not the folder, and an unrelated file stays as it was.
      const outside = `${dirname(shots)}/outside-the-grants`;
      rmSync(outside, { recursive: true, force: true });
      mkdirSync(outside, { recursive: true });
      const unrelated = `${outside}/notes.txt`;
      writeFileSync(unrelated, "mine");
      const r = await driver.executeAsyncScript(`
        const [outside, unrelated, done] = arguments;
        const t = quorvantaTest;
        const post = async (endpoint, op, payload) => {
          const response = await fetch(t.endpointAddress(endpoint), {
            method: "POST", headers: { "Content-Type": "text/plain" }, body: t.encodeFrame(op, 0, payload),
          });
          const a = t.decodeAnswer(new Uint8Array(await response.arrayBuffer()));
          return { status: response.status, code: a?.code, text: a ? new TextDecoder().decode(a.bytes) : "" };
        };
        const text = (s) => new TextEncoder().encode(s);
        const saveTo = (path) => {
          const head = text("PLOSAVE1 chosen by the page");
          const out = new Uint8Array(4 + head.length + text(path).length);
          new DataView(out.buffer).setUint32(0, head.length, true);
          out.set(head, 4);
          out.set(text(path), 4 + head.length);
          return out;
        };
        (async () => {
          await post("threeway", 0, new Uint8Array());
          await post("preflop", 0, new Uint8Array());
          done({
            made: await post("threeway", 96, saveTo(outside + "/made.plosolve")),
            replaced: await post("threeway", 96, saveTo(unrelated)),
            nul: await post("threeway", 96, saveTo(outside + "/y.part\\u0000.plosolve")),
            opened: await post("threeway", 97, text(JSON.stringify({ path: unrelated, offset: 0 }))),
            folder: await post("preflop", 52, text(JSON.stringify({ path: outside + "/made/by/setFolder" }))),
            listing: await post("preflop", 48, new Uint8Array()),
          });
        })().catch((e) => done({ error: String(e) }));`, outside, unrelated);
      if (r.error) throw new Error(r.error);
      const refused = (a) => a.status === 200 && a.code === -1 && a.text === "That file was not chosen here.";
      check("operation 96 outside the grants is refused by the bridge", refused(r.made) && refused(r.replaced) && refused(r.nul),
        JSON.stringify([r.made, r.replaced, r.nul]));
      check("operation 97 outside the grants is refused by the bridge", refused(r.opened), JSON.stringify(r.opened));
      check("operation 52 outside the grants is refused by the bridge", refused(r.folder), JSON.stringify(r.folder));
      const left = readdirSync(outside).sort();
      check("nothing is written outside the grants", left.length === 1 && left[0] === "notes.txt" && readFileSync(unrelated, "utf8") === "mine",
        left.join(", "));
      check("the folder of saved solves stays where it was",
        r.listing.code === 0 && !r.listing.text.includes("outside-the-grants"), r.listing.text.slice(0, 200));
      rmSync(outside, { recursive: true, force: true });
    });

    await step("stored spot under the older name", async () => {
      const draft = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        quorvantaTest.exampleSpot().then((d) => done(JSON.stringify({ ...d, board: "AsKsQs", ranges: ["AA", "KK"] })));`);
      await driver.executeScript(
        "localStorage.removeItem('quorvanta.spot.v1'); localStorage.setItem('baltryquent.spot.v1', arguments[0]);", draft);
      await driver.navigate().refresh();
      await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
      await driver.findElement(button("Postflop")).click();
      await driver.wait(async () => (await driver.findElements(By.xpath("//h1[normalize-space(.)='Solve a pot-limit Omaha spot']"))).length > 0, 10_000);
      const [moved, older] = await driver.executeScript(
        "return [localStorage.getItem('quorvanta.spot.v1'), localStorage.getItem('baltryquent.spot.v1')]");
      check("a value only under baltryquent.spot.v1 moves", moved === draft && older === null, `older left: ${older !== null}`);
      await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    });

    await step("update button", async () => {
      // The page was just reloaded, so its check is still to come. No update
      // server is reachable here: the page's fetch answers the check (op 67)
      // with a newer version; everything else, the install included, goes to
      // the real program, which has nothing pending and says so.
      await driver.executeScript(`
        const real = window.fetch;
        window.fetch = (url, init) => {
          const body = init?.body;
          if (body instanceof Uint8Array && new DataView(body.buffer, body.byteOffset).getUint32(0, true) === 67) {
            const text = new TextEncoder().encode('{"available":{"notes":"Faster flops.","version":"9.9.9"},"current":"1.0.1"}');
            const answer = new Uint8Array(12 + text.length);
            new DataView(answer.buffer).setUint32(8, text.length, true);
            answer.set(text, 12);
            return Promise.resolve(new Response(answer));
          }
          return real(url, init);
        };`);
      const update = await driver.wait(async () => (await driver.findElements(button("Update to 9.9.9")))[0], 15_000);
      check("the update button shows the version", await update.isDisplayed());
      check("its tooltip is the notes", (await update.getAttribute("title")) === "Faster flops.");
      await update.click();
      await driver.findElement(dialogNamed("Update to Quorvanta 9.9.9"));
      await screenshot(driver, "update");
      await driver.findElement(button("Update now")).click();
      const failure = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='alert']")))[0], 30_000);
      const said = await failure.getText();
      check("a refused install shows the program's sentence", said === "No update was found to install.", said);
      check("Update now can be pressed again", await driver.findElement(button("Update now")).isEnabled());
      await driver.findElement(button("Later")).click();
      check("Later closes the dialog and keeps the button",
        (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0 &&
        (await driver.findElements(button("Update to 9.9.9"))).length === 1);
    });

    await step("diagnostics", async () => {
      // Last: it starts the preflop engine, which the transport check above
      // needs not to be running.
      await driver.findElement(button("Help")).click();
      await driver.findElement(By.xpath("//*[@role='menuitem'][strong='Copy diagnostics']")).click();
      const dialog = await driver.wait(async () => (await driver.findElements(dialogNamed("Diagnostics")))[0], 30_000);
      const text = await dialog.findElement(By.css("pre")).getText();
      const lines = text.split("\n");
      // The web view may refuse the clipboard under automation; then the text itself shows.
      check("the diagnostics are copied or shown",
        text === "Copied. Paste it into your email to support@quorvanta.com." ||
        (lines[0] === "Quorvanta for Linux 1.0.1" && /^Memory: \d+\.\d GB, \d+ logical cores, \d+ threads for preflop$/.test(lines[2] ?? "")),
        text);
      await screenshot(driver, "diagnostics");
      await driver.findElement(button("Close")).click();
      check("Close closes the diagnostics", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
      const update = await driver.findElements(By.xpath("//button[starts-with(normalize-space(.), 'Update to')]"));
      console.log(`INFO update button after the check: ${update.length === 0 ? "none (no newer version reachable)" : "shown"}`);
    });

    await step("first paint", async () => {
      const paint = await driver.executeScript(
        "return performance.getEntriesByType('paint').map((e) => e.name + ' ' + e.startTime.toFixed(0) + ' ms').join(', ')");
      console.log(`INFO paint after the page's navigation start (reloaded page): ${paint}`);
    });

    // JSON with keys in order: WebDriver hands objects back with their keys reordered.
    const canonical = (value) => JSON.stringify(value, (_, v) =>
      v && typeof v === "object" && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => a.localeCompare(b))) : v);
    await step("preflop workspace", async () => {
      const { pane, drawer } = await quickHeadsUpSetup(driver);
      await screenshot(driver, "preflop-setup");
      await drawer.findElement(button("Solve this spot")).click();
      const word = () => pane.findElement(By.css(".status-word")).getText();
      const iterations = async () => {
        const detail = await pane.findElements(By.css(".status-detail"));
        const m = detail.length ? (await detail[0].getText()).match(/^([0-9,]+) iterations/) : null;
        return m ? Number(m[1].replaceAll(",", "")) : 0;
      };
      await driver.wait(async () => (await pane.findElements(By.css(".hand-column"))).length >= 2, 120_000);
      check("a heads-up 20 bb Quick game solves", (await word()) === "Solving", await word());
      const first = await iterations();
      await driver.wait(async () => (await iterations()) > first, 30_000).catch(() => {});
      const later = await iterations();
      check("iterations rise", later > first, `${first} then ${later}`);
      // The page's rate at the root: the iteration count each time the status line changes, that is at the end
      // of a slice and the view's refresh after it, from the first change to the last.
      const pageSlices = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const seen = [];
        const read = () => {
          const m = document.querySelector("main[aria-label='Preflop'] .status-detail")?.textContent.trim().match(/^([0-9,]+) iterations/);
          return m ? Number(m[1].replaceAll(",", "")) : -1;
        };
        let last = read();
        const started = performance.now();
        const timer = setInterval(() => {
          const now = read();
          if (now !== last) seen.push([performance.now(), now]);
          last = now;
          // One iteration of this game may take longer than a slice: wait for a few of them.
          const spent = performance.now() - started;
          if ((spent > 15000 && seen.length >= 3) || spent > 45000) { clearInterval(timer); done(seen); }
        }, 10);`);
      const pagePreflopRate = pageSlices.length >= 2
        ? (pageSlices.at(-1)[1] - pageSlices[0][1]) / ((pageSlices.at(-1)[0] - pageSlices[0][0]) / 1000) : NaN;
      const pageGaps = pageSlices.slice(1).map(([t], i) => Math.round(t - pageSlices[i][0]));
      const heads = await Promise.all((await pane.findElements(By.css(".hand-column"))).map((c) => c.getAttribute("aria-label")));
      check("Hands shows one column per action", heads[0] === "Fold" && heads.some((h) => /^Raise to |^All-in$/.test(h)), heads.join(", "));
      const rows = await pane.findElements(By.css(".hand-column .hand-row[role='listitem']"));
      check("the columns list hands", rows.length > 0, String(rows.length));
      await screenshot(driver, "preflop-solving");

      const raise = await pane.findElement(By.xpath(".//button[starts-with(@title, 'Follow Raise to')]"));
      const raiseText = (await raise.getAttribute("title")).slice("Follow ".length);
      await raise.click();
      const steps = async () => Promise.all((await pane.findElements(By.css(".trail .trail-step"))).map((e) => e.getText()));
      await driver.wait(async () => (await steps()).length === 1, 20_000);
      check("following a raise puts it on the line", (await steps())[0] === `SB ${raiseText}`, (await steps()).join(" | "));
      await driver.wait(async () => (await pane.findElements(By.xpath(".//h3[b='BB']"))).length === 1, 20_000).catch(() => {});
      check("the big blind acts after the raise", (await pane.findElements(By.xpath(".//h3[b='BB']"))).length === 1);
      await screenshot(driver, "preflop-followed");
      const filterBox = await pane.findElement(By.xpath(".//input[@aria-label='Filter hands']"));
      await filterBox.click();
      await filterBox.sendKeys("AA", Key.BACK_SPACE);
      check("Backspace in the filter box edits the text", (await filterBox.getAttribute("value")) === "A" && (await steps()).length === 1);
      await filterBox.sendKeys(Key.BACK_SPACE);
      await driver.executeScript("document.activeElement?.blur()");
      await driver.actions().sendKeys(Key.BACK_SPACE).perform();
      await driver.wait(async () => (await steps()).length === 0, 10_000).catch(() => {});
      check("Backspace steps back to the start", (await steps()).length === 0, (await steps()).join(" | "));

      await driver.wait(async () => (await pane.findElements(By.xpath(".//h3[b='SB']"))).length === 1, 20_000).catch(() => {});
      // Exports go through the page's two file calls, answered here.
      await driver.executeScript(`
        window.quorvantaWritten = [];
        window.quorvantaKept = { ...quorvantaFiles };
        quorvantaFiles.chooseSaveFile = async (name) => "/tmp/" + name;
        quorvantaFiles.writeFile = async (path, blob) => { window.quorvantaWritten.push([path, await blob.text()]); };`);
      for (const value of ["ppt:all", "csv:all"]) {
        await driver.executeScript(`
          const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Export a range']");
          select.value = arguments[0];
          select.dispatchEvent(new Event("change", { bubbles: true }));`, value);
      }
      await driver.wait(async () => (await driver.executeScript("return window.quorvantaWritten.length")) === 2, 60_000).catch(() => {});
      const written = await driver.executeScript("return window.quorvantaWritten");
      await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");
      const [ppt, csv] = written ?? [];
      // At the start of the hand every hand reaches the small blind's decision: all 270,725 at full weight.
      const pptEntries = ppt ? ppt[1].split(",") : [];
      check("the PPT export of the whole range is every hand at 100",
        ppt?.[0] === "/tmp/SB range.txt" && pptEntries.length === 270_725 && pptEntries.every((e) => /^([2-9TJQKA][cdhs]){4}@100$/.test(e)),
        `${ppt?.[0]} ${pptEntries.length} ${pptEntries.slice(0, 2).join(",")}`);
      const csvLines = csv ? csv[1].trimEnd().split("\n") : [];
      check("the CSV export of the whole range is every hand at weight 1 with its EV",
        csv?.[0] === "/tmp/SB range.csv" && csvLines.length === 270_725 && csvLines.every((l) => /^([2-9TJQKA][cdhs]){4},1,-?[0-9]+\.[0-9]{4}$/.test(l)),
        `${csv?.[0]} ${csvLines.length} ${csvLines.slice(0, 2).join(" | ")}`);
      const exported = await pane.findElements(By.css(".export-result"));
      check("the export says where it went", exported.length > 0 && (await exported[0].getText()) === "Saved to /tmp/SB range.csv");

      await pane.findElement(button("Stop")).click();
      await driver.wait(async () => (await word()) === "Stopped", 30_000);
      // The same game driven over the engine's stdin with the page idle (the machine is shared: figures only).
      const { config: preflopConfig, threads: preflopThreads } = await driver.executeScript("return quorvantaTest.preflop.solving()");
      const directPreflop = await directPreflopRate(preflopConfig, preflopThreads, 15);
      console.log(`INFO preflop heads-up 20 bb Quick on ${preflopThreads} threads, 1,000 ms slices: page-driven ` +
        `${Math.round(pagePreflopRate * 60)} iterations/min (status changes ${pageGaps.join(", ")} ms apart), engine over stdin ` +
        `${Math.round(directPreflop * 60)} iterations/min (${((100 * pagePreflopRate) / directPreflop).toFixed(1)}%)`);
      // What the page holds once it has read the class table and the hands of every class.
      const heapBefore = webProcessRss();
      const held = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        (async () => {
          const heap = () => performance.memory?.usedJSHeapSize ?? null;
          const before = heap();
          const started = performance.now();
          const classes = await quorvantaTest.preflop.engine.classes();
          const combos = await quorvantaTest.preflop.engine.combos();
          window.quorvantaHeld = [classes, combos];
          done({ ms: performance.now() - started, count: classes.count, classBytes: classes.cards.length + classes.size.length,
            comboBytes: combos.length, heapBefore: before, heapAfter: heap() });
        })().catch((e) => done({ error: String(e) }));`);
      await driver.sleep(500);
      const heapAfter = webProcessRss();
      const mib = (list) => list.map((k) => `${(k / 1024).toFixed(1)}`).join("+");
      console.log(`INFO preflop class table (${held.count} classes, ${held.classBytes} bytes) and combos (${held.comboBytes} bytes) ` +
        `read in ${held.ms?.toFixed(0)} ms: web process RSS ${mib(heapBefore)} MiB before, ${mib(heapAfter)} MiB after; ` +
        `performance.memory ${held.heapBefore === null ? "not offered by this web view" : `${held.heapBefore} -> ${held.heapAfter} bytes`}${held.error ? `; ${held.error}` : ""}`);
      await driver.executeScript("delete window.quorvantaHeld");
      const keep = () => pane.findElement(button("Keep solving"));
      check("after Stop, Keep solving is on", await (await keep()).isEnabled());
      await pane.findElement(button("Edit spot")).click();
      const stack = await pane.findElement(By.id("pf-stack"));
      await typeInto(driver, stack, "25");
      await driver.wait(async () => !(await (await keep()).isEnabled()), 5_000).catch(() => {});
      check("a changed stack turns Keep solving off, with its tooltip",
        !(await (await keep()).isEnabled()) && (await (await keep()).getAttribute("title")) === "The setup has changed: solve it from the setup panel");
      await screenshot(driver, "preflop-changed");
      await typeInto(driver, stack, "20");
      await driver.wait(async () => (await keep()).isEnabled(), 5_000).catch(() => {});
      check("changing it back turns Keep solving on again", await (await keep()).isEnabled());
      await driver.actions().sendKeys(Key.ESCAPE).perform();

      // The saved-solves dialog from the File menu: it lists the folder, or tells why it cannot.
      await pane.findElement(button("File")).click();
      await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
      const saved = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
      const savedText = await saved.getText();
      check("the saved-solves dialog opens with its two sections", savedText.includes("Save this solve") && savedText.includes("Open"), savedText.slice(0, 200));
      // Save, see it listed, compare with it (read by the page through the engine in ranges), reopen it.
      await typeInto(driver, await saved.findElement(By.xpath(".//input[@aria-label='Name to save under']")), "Tiny check");
      await saved.findElement(By.xpath(".//button[normalize-space(.)='Save' or normalize-space(.)='Replace']")).click();
      const entryNamed = async () => (await saved.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Tiny check']]")))[0];
      const listed = await driver.wait(entryNamed, 120_000).catch(() => undefined);
      check("a saved solve is listed", listed !== undefined, (await saved.getText()).slice(0, 300));
      await screenshot(driver, "preflop-saved-solves");
      await saved.findElement(By.xpath(".//button[@aria-label='Close']")).click();
      await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 5_000).catch(() => {});
      await driver.executeScript(`
        const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
        select.value = "saved:Tiny check";
        select.dispatchEvent(new Event("change", { bubbles: true }));`);
      const compareText = () => pane.findElement(By.css(".compare-controls")).getText();
      await driver.wait(async () => / of hands played differently/.test(await compareText()) || /could not be read/.test(await compareText()), 60_000).catch(() => {});
      const compared = await compareText();
      // The same solve on both sides: nothing is played differently.
      check("the solve compares with its own save", /against .* here; 0\.0% of hands played differently/.test(compared), compared);
      await screenshot(driver, "preflop-compare-saved");
      await pane.findElement(button("File")).click();
      await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
      const reopened = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
      const entry = await driver.wait(async () => (await reopened.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Tiny check']]")))[0], 10_000);
      await entry.findElement(By.xpath(".//button[normalize-space(.)='Open']")).click();
      await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 120_000).catch(() => {});
      await driver.wait(async () => (await pane.findElements(By.css(".hand-column"))).length >= 2, 60_000).catch(() => {});
      const openedDetail = (await pane.findElements(By.css(".status-detail")))[0];
      check("a reopened save shows its play and can be solved further",
        (await driver.findElements(dialogNamed("Saved solves"))).length === 0 && (await (await keep()).isEnabled()) && openedDetail !== undefined,
        openedDetail ? await openedDetail.getText() : "no status");
      await screenshot(driver, "preflop-reopened");
      // Two presses delete it.
      await pane.findElement(button("File")).click();
      await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
      const listing = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
      const gone = await driver.wait(async () => (await listing.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Tiny check']]")))[0], 10_000);
      await gone.findElement(By.xpath(".//button[normalize-space(.)='Delete']")).click();
      await gone.findElement(By.xpath(".//button[normalize-space(.)='Delete for good?']")).click();
      await driver.wait(async () => (await listing.findElements(By.css(".saved-entry"))).length === 0, 10_000).catch(() => {});
      check("two presses delete a saved solve", (await listing.findElements(By.css(".saved-entry"))).length === 0);
      await listing.findElement(By.xpath(".//button[@aria-label='Close']")).click();

      // A lost engine mid-solve: the failure text with its advice, and a new solve then works.
      await (await keep()).click();
      await driver.wait(async () => (await word()) === "Solving", 20_000);
      const before = enginePids();
      // Every engine of this window goes, the preflop endpoint's among them; the others start again on their own.
      for (const pid of before) process.kill(pid, "SIGKILL");
      const banner = await driver.wait(async () => (await pane.findElements(By.css(".banner")))[0], 30_000);
      const bannerText = (await banner.getText()).replace(/\s*✕$/, "");
      check("a killed engine shows the failure text exactly", bannerText ===
        "The preflop engine stopped, most likely for want of memory. Try lower textures, fewer players to a flop or a smaller stack.", bannerText);
      await screenshot(driver, "preflop-lost-engine");
      await pane.findElement(button("Edit spot")).click();
      await driver.wait(async () => (await pane.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 60_000).catch(() => {});
      await pane.findElement(By.xpath(".//aside[@aria-label='Spot setup']")).findElement(button("Solve this spot")).click();
      const again = await driver.wait(async () => (await word()) === "Solving" && (await pane.findElements(By.css(".hand-column"))).length >= 2, 120_000).catch(() => false);
      check("a new solve then works", again === true, await word());
      await pane.findElement(button("Stop")).click();
      await driver.wait(async () => (await word()) === "Stopped", 30_000).catch(() => {});
      await screenshot(driver, "preflop-after-restart");
    });

    await step("flop from a preflop line", async () => {
      // The heads-up 20 bb solve of the step before: the small blind limps, the big blind's check goes to the flop.
      await driver.findElement(button("Preflop")).click();
      const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
      const limp = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Follow Call']")))[0], 30_000);
      await limp.click();
      const toFlop = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Pick a flop and solve it from this line']")))[0], 20_000);
      await toFlop.click();
      const panel = await driver.wait(async () => (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0], 20_000);
      await driver.wait(async () => (await panel.findElements(By.css(".fact"))).length >= 4, 20_000).catch(() => {});
      const facts = await panel.findElement(By.css(".facts")).getText();
      check("the flop panel shows the limped pot and the stack behind", /Pot\s*2 bb/.test(facts) && /Behind\s*19 bb/.test(facts), facts.replaceAll("\n", " "));
      for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) await panel.findElement(By.xpath(`.//button[@aria-label='${name}']`)).click();
      await screenshot(driver, "preflop-flop-panel");
      await panel.findElement(By.xpath(".//button[starts-with(normalize-space(.), 'Open ') and contains(., 'in Postflop')]")).click();
      const setup = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 20_000);
      const fields = await driver.executeScript(`return ["setup-pot", "setup-stack", "setup-bb", "setup-name-0", "setup-name-1"].map((id) => document.getElementById(id).value)`);
      check("the flop panel fills Postflop's setup with the line's pot, stack and names", fields.join(",") === "2,19,1,BB,SB", fields.join(","));
      const counts = await Promise.all((await setup.findElements(By.css(".range-count"))).map((e) => e.getText()));
      check("the flop panel fills both ranges", counts.length === 2 && counts.every((c) => /^[0-9,]+ hands$/.test(c) && c !== "0 hands"), counts.join(" | "));
      await screenshot(driver, "preflop-flop-handed-over");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.findElement(button("Preflop")).click();
    });

    await step("monker saves", async () => {
      // Vitest writes the saves and what Node reads in them into the data folder, which the host
      // grants reads in; the page then reads each through the host's ranged reads and the web view's
      // own "deflate-raw" and "deflate" streams, and must tell the same.
      const folder = `${process.env.XDG_DATA_HOME}/quorvanta/monker-saves`;
      execFileSync(`${pageFolder}/node_modules/.bin/vitest`, ["run", "src/preflop/monker/windowSaves.test.ts"], {
        cwd: pageFolder, env: { ...process.env, QUORVANTA_MONKER_SAVES: folder }, stdio: ["ignore", "ignore", "inherit"], timeout: 180_000,
      });
      const expected = JSON.parse(readFileSync(`${folder}/expected.json`, "utf8"));
      const rows = [];
      for (const [name, want] of Object.entries(expected)) {
        const got = await driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          quorvantaTest.summarizeMonkerSave(arguments[0]).then(done, (e) => done({ thrown: String(e) }));`, `${folder}/${name}`);
        const same = canonical(got) === canonical(want);
        check(`the window reads ${name} as Node does`, same, same ? "" : canonical(got).slice(0, 400));
        rows.push(`${same ? "same" : "DIFFERENT"}  ${name}: ${"refusal" in got ? got.refusal :
          `${got.seats?.join(" ")}, ${got.decisions?.length} decisions, ranges ${got.decisions?.map((d) => d.rangeHash).join(" ")}`}`);
      }
      await driver.executeScript(`
        const pre = document.createElement("pre");
        pre.id = "monker-saves";
        pre.style.cssText = "position:fixed;inset:40px;z-index:9999;margin:0;padding:16px;background:#fff;color:#000;font:13px monospace;white-space:pre-wrap;overflow:auto";
        pre.textContent = "MonkerSolver preflop saves read in this window, compared with Vitest:\\n\\n" + arguments[0].join("\\n");
        document.body.append(pre);`, rows);
      await screenshot(driver, "monker-saves");
      await driver.executeScript("document.getElementById('monker-saves').remove()");
    });

    await step("preflop monker save", async () => {
      // One of the synthetic saves the step before wrote, opened from the File menu; the host's open dialog is
      // answered here through the page's file services.
      const folder = `${process.env.XDG_DATA_HOME}/quorvanta/monker-saves`;
      const expected = JSON.parse(readFileSync(`${folder}/expected.json`, "utf8"));
      const [name] = Object.entries(expected).find(([, want]) => !("refusal" in want) && want.seats?.length === 2) ?? [];
      if (!name) return check("a heads-up synthetic save to open", false);
      await driver.findElement(button("Preflop")).click();
      const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
      const openSetups = await pane.findElements(By.xpath(".//button[@aria-label='Close setup']"));
      if (openSetups.length) await openSetups[0].click();
      await driver.executeScript(`
        window.quorvantaKept = { ...quorvantaFiles };
        quorvantaFiles.chooseOpenFile = async () => arguments[0];`, `${folder}/${name}`);
      await pane.findElement(button("File")).click();
      await pane.findElement(By.xpath(".//button[@role='menuitem'][b='A MonkerSolver preflop save…']")).click();
      const word = () => pane.findElement(By.css(".status-word")).getText();
      await driver.wait(async () => (await word()) === "MonkerSolver solution", 60_000).catch(() => {});
      await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");
      const banner = await pane.findElements(By.css(".banner"));
      check("a MonkerSolver save opens as the solution on screen", (await word()) === "MonkerSolver solution",
        banner.length ? await banner[0].getText() : await word());
      check("its name is the path's last part", (await pane.findElement(By.css(".status-name")).getText()) === name);
      await driver.wait(async () => (await pane.findElements(By.css(".hand-column"))).length >= 2, 30_000).catch(() => {});
      const heads = await Promise.all((await pane.findElements(By.css(".hand-column"))).map((c) => c.getAttribute("aria-label")));
      check("Hands shows the save's actions", heads.length >= 2 && heads[0] === "Fold", heads.join(", "));
      await screenshot(driver, "preflop-monker");
      await pane.findElement(button("Back to your solve")).click();
      await driver.wait(async () => (await word()) !== "MonkerSolver solution", 10_000).catch(() => {});
      check("Back to your solve shows the engine's solve again", (await word()) !== "MonkerSolver solution", await word());
      await driver.wait(async () => (await pane.findElements(By.xpath(".//select[@aria-label='Compare with']"))).length === 1, 20_000).catch(() => {});
      await driver.executeScript(`
        const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
        select.value = "imported";
        select.dispatchEvent(new Event("change", { bubbles: true }));`);
      const compared = () => pane.findElement(By.css(".compare-controls")).getText();
      await driver.wait(async () => /of hands played differently/.test(await compared()), 30_000).catch(() => {});
      check("comparing with the save shows its play at this line", /of hands played differently/.test(await compared()), await compared());
      await pane.findElement(button("Show its play")).click();
      await driver.wait(async () => (await pane.findElements(button("Showing its play"))).length === 1, 5_000).catch(() => {});
      check("Show its play turns on", (await pane.findElements(button("Showing its play"))).length === 1);
      await screenshot(driver, "preflop-compare");
    });

    await step("preflop trainer", async () => {
      // The heads-up 20 bb solve of "preflop workspace", then the synthetic save "preflop monker save" left open.
      await driver.findElement(button("Preflop")).click();
      const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
      const openSetups = await pane.findElements(By.xpath(".//button[@aria-label='Close setup']"));
      if (openSetups.length) await openSetups[0].click();
      await pane.findElement(By.xpath(".//nav[@aria-label='Mode']/button[.='Train']")).click();
      const drill = await driver.wait(async () => (await pane.findElements(By.xpath(".//label[starts-with(normalize-space(.), 'Drill')]/select")))[0], 20_000);
      await driver.executeScript(`arguments[0].value = "first-in"; arguments[0].dispatchEvent(new Event("change", { bubbles: true }));`, drill);
      const heading = async () => (await pane.findElements(By.css(".trainer-question h2")))[0]?.getText() ?? "";
      const card = async () => ((await pane.findElements(By.css(".message-card")))[0]?.getText() ?? "").replaceAll("\n", " ");
      await driver.wait(async () => (await heading()) !== "" || (await card()) !== "", 30_000).catch(() => {});
      check("First in asks the first seat", (await heading()) === "SB to act. What do you do?", (await heading()) || (await card()));
      const history = await pane.findElement(By.xpath(".//nav[@aria-label='Action history']")).getText();
      check("the action history starts at the start of the hand", history.trim() === "Start", history);
      await driver.actions().sendKeys("1").perform();
      const verdict = await driver.wait(async () => (await pane.findElements(By.css(".verdict")))[0], 20_000);
      const freqs = await Promise.all((await pane.findElements(By.css(".action-freq"))).map((e) => e.getText()));
      const evs = await Promise.all((await pane.findElements(By.css(".action-ev"))).map((e) => e.getText()));
      check("an answer shows the solve's frequencies and EVs in big blinds",
        freqs.length >= 2 && freqs.every((f) => /^\d+%$/.test(f)) && evs.length >= 1 && evs.every((e) => /^EV [+\u2212]\d+\.\d\d bb$/.test(e)),
        `${freqs.join(" ")} | ${evs.join(" ")} | ${await verdict.getText()}`);
      await pane.findElement(By.xpath(".//button[starts-with(., 'Progress (')]")).click();
      const row = await Promise.all((await pane.findElements(By.xpath(".//section[@aria-label='Training progress']//tbody/tr[1]/td"))).map((e) => e.getText()));
      check("the progress table lists the session", row[1]?.endsWith(" · First in") && row[2] === "1", row.join(" | "));
      await screenshot(driver, "preflop-train");
      // Figures: "Next hand" to the next question on the screen, Anywhere on this solve.
      await driver.executeScript(`arguments[0].value = "any"; arguments[0].dispatchEvent(new Event("change", { bubbles: true }));`, drill);
      const waits = [];
      for (let k = 0; k < 5; k++) {
        const ready = async () => (await pane.findElements(By.css(".verdict"))).length === 0 && (await pane.findElements(By.css(".trainer-action:not([disabled])"))).length > 0;
        await driver.wait(async () => (await ready()) || (await card()) !== "", 30_000);
        if ((await card()) !== "") break;
        await driver.actions().sendKeys("1").perform();
        await driver.wait(async () => (await pane.findElements(By.css(".verdict"))).length > 0, 20_000);
        waits.push(await driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const pane = document.querySelector("main[aria-label='Preflop']");
          const t0 = performance.now();
          [...pane.querySelectorAll(".verdict button")][0].click();
          const poll = () => pane.querySelector(".verdict") === null && pane.querySelector(".trainer-action:not([disabled])") ? done(Math.round(performance.now() - t0)) : requestAnimationFrame(poll);
          requestAnimationFrame(poll);`));
      }
      console.log(`INFO preflop trainer, Anywhere heads-up: Next hand to the question ${waits.join(", ")} ms`);
      await driver.executeScript(`arguments[0].value = "first-in"; arguments[0].dispatchEvent(new Event("change", { bubbles: true }));`, drill);

      // The same drill on the MonkerSolver save: frequencies only.
      await pane.findElement(button("File")).click();
      await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Show it']")).click();
      const word = () => pane.findElement(By.css(".status-word")).getText();
      await driver.wait(async () => (await word()) === "MonkerSolver solution", 20_000).catch(() => {});
      await driver.wait(async () => (await pane.findElements(By.css(".verdict"))).length === 0 && (await heading()) !== "", 30_000).catch(() => {});
      check("First in on the save asks its first seat", (await heading()) === "SB to act. What do you do?", (await heading()) || (await card()));
      await driver.actions().sendKeys("1").perform();
      const saved = await driver.wait(async () => (await pane.findElements(By.css(".verdict")))[0], 20_000);
      const note = await saved.getText();
      check("an answer on the save carries the frequencies-only note",
        note.includes("A MonkerSolver save keeps no EVs by action, so the grade goes by its frequencies only.") &&
          (await pane.findElements(By.css(".action-freq"))).length >= 2, note);
      await screenshot(driver, "preflop-train-monker");
      await pane.findElement(button("Back to your solve")).click();
      await pane.findElement(By.xpath(".//nav[@aria-label='Mode']/button[.='Study']")).click();
    });

    // Only when asked for by name (E2E_ONLY=long solve): five minutes of solving (E2E_SOAK_SECONDS).
    if (only?.has("long solve"))
      await step("long solve", async () => {
        await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
        await reloadPage(driver);
        const samples = [];
        const started = Date.now();
        while (Date.now() - started < 1000 * Number(process.env.E2E_SOAK_SECONDS ?? 300)) {
          const status = await statusText(driver);
          if (/^(Solved|Finished|Stopped)/.test(status) && (await driver.findElements(button("Keep solving"))).length)
            await driver.findElement(button("Keep solving")).click();
          await driver.findElements(By.xpath("//*[@role='menuitem'][contains(., 'more iterations')]")).then((m) => m[0]?.click());
          samples.push(`${Math.round((Date.now() - started) / 1000)} s: ${webProcessRss().map((k) => Math.round(k / 1024)).join("+")} MB`);
          await driver.sleep(30_000);
        }
        console.log(`INFO web process resident memory while solving: ${samples.join(", ")}; status ${await statusText(driver)}`);
      });
    await step("settings that last", async () => {
      // Nothing stored but the settings: the example solves at this start.
      await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
      await reloadPage(driver);
      await waitStatus(driver, new RegExp(FIGURES), 180_000);
      await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
      await driver.findElement(button("% of pot")).click();
      const ev = await driver.findElement(By.xpath("//div[@class='fact'][dt='OOP EV']/dd")).getText();
      check("EVs follow the unit", /^\u2212?[0-9.]+% of pot · \u2212?[0-9.]+ bb\/100$/.test(ev), ev);
      const setup = await openSetup(driver);
      await typeInto(driver, await setup.findElement(byLabel("OOP turn bet sizes")), "40");
      await setup.findElement(button("Save as preset…")).click();
      await setup.findElement(By.id("setup-preset-name")).sendKeys("Mine");
      await setup.findElement(button("Save")).click();
      check("a saved preset matches the sizes", (await setup.findElement(By.id("setup-size-presets")).getAttribute("value")) === "own:Mine");
      await setup.findElement(By.css("#setup-advanced summary")).click();
      await choose(driver, "setup-threads-select", "3");
      await setup.findElement(button("Restart now")).click();
      await waitStatus(driver, /^No spot solved yet$/, 10_000);
      await screenshot(driver, "settings");
    });
  } finally {
    await closeWindow(driver);
  }
  if (only && !only.has("settings that last") && ![...only].some((o) => o.startsWith("saved") || o.startsWith("training"))) return;
  // The same profile in a new program: the draft, presets, threads and EV unit are still there.
  answerDialogs([savedSolve, damagedSolve]);
  const again = await openWindow();
  try {
    await step("saved spots after a restart", async () => {
      await again.wait(async () => (await again.findElements(button("Postflop"))).length > 0, 20_000);
      await again.findElement(button("Postflop")).click();
      await again.wait(async () => (await again.findElements(By.css(".start-saved button"))).length > 0, 10_000).catch(() => {});
      const listed = await again.executeScript("return [...document.querySelectorAll('.start-saved button')].map((b) => b.textContent)");
      check("a saved spot is listed on the start screen after a restart", listed.join("|") === "BTN vs BB 3-bet", listed.join("|"));
      await screenshot(again, "saved-spots-start");
      const setup = await openSetup(again);
      const names = await again.executeScript("return [...document.querySelectorAll('#saved-open option')].map((o) => o.textContent)");
      check("a saved spot is listed in the setup after a restart", names.join("|") === "Open a saved spot (1)…|BTN vs BB 3-bet", names.join("|"));
      await setup.findElement(byLabel("Close setup")).click();
    });

    await step("settings that last, after a restart", async () => {
      await again.wait(async () => (await again.findElements(button("Postflop"))).length > 0, 20_000);
      await again.findElement(button("Postflop")).click();
      await again.wait(async () => (await again.findElements(By.xpath("//h1[normalize-space(.)='Solve a pot-limit Omaha spot']"))).length > 0, 10_000);
      check("a restart with a stored draft solves nothing", (await statusText(again)) === "No spot solved yet");
      const setup = await openSetup(again);
      const board = await setup.findElement(By.id("setup-board-text")).getAttribute("value");
      check("the draft survives a restart", board === "QsJd8h7h", board);
      const yours = await again.executeScript(
        "return [...document.querySelectorAll('#setup-size-presets optgroup[label=Yours] option')].map((o) => o.textContent)");
      check("own presets survive a restart", yours.join(",") === "Mine", yours.join(","));
      check("the thread setting survives a restart", (await setup.findElement(By.id("setup-threads-select")).getAttribute("value")) === "3");
      await again.actions().sendKeys(Key.ESCAPE).perform();
      await again.findElement(button("Solve my last spot")).click();
      await waitStatus(again, /^Solving/, 180_000);
      const unit = await again.findElement(button("% of pot")).getAttribute("aria-pressed");
      check("the EV unit survives a restart", unit === "true", unit);
      const threads = await again.findElement(By.xpath("//div[@class='fact'][dt='Solver threads']/dd")).getText();
      check("the engine runs the stored thread count", threads === "3", threads);
      await screenshot(again, "after-restart");
    });

    await step("training after a restart", async () => {
      await again.wait(async () => (await again.findElements(button("Postflop"))).length > 0, 20_000);
      await again.findElement(button("Postflop")).click();
      await again.findElement(button("Train")).click();
      await again.findElement(button("Progress")).click();
      const tally = await again.findElement(By.css(".train-progress")).getText();
      check("the training session is still there after a restart", /^1 session/.test(tally), tally.slice(0, 80));
      await again.findElement(button("Study")).click();
    });

    await step("saved solves after a restart", async () => {
      await again.findElement(button("Postflop")).click();
      const iterations = Number(readFileSync(`${files}/iterations.txt`, "utf8"));
      const openStarted = Date.now();
      await fileMenuItem(again, "Open a Quorvanta solve…");
      await waitStatus(again, /^(Stopped|Solved) /, 300_000);
      console.log(`INFO opening that saved solve in a fresh run: ${Date.now() - openStarted} ms, web process RSS ${webProcessRss().map((k) => `${Math.round(k / 1024)} MiB`).join(", ")}`);
      const status = await statusText(again);
      check("a saved solve opens at its iteration count", iterationsOf(status) === iterations, `${status} / ${iterations}`);
      const keep = await again.findElements(button("Keep solving"));
      check("a solve saved for study cannot be solved on",
        keep.length > 0 && !(await keep[0].isEnabled()) && (await keep[0].getAttribute("title")).length > 0);
      await screenshot(again, "saved-solve-opened");
      await fileMenuItem(again, "Open a Quorvanta solve…");
      const error = await again.wait(async () => (await again.findElements(By.css(".step-error")))[0], 20_000);
      check("a damaged saved solve says so", (await error.getText()) === "damaged.plosolve: the saved solve is damaged.", await error.getText());
      check("and the solve on screen stays", iterationsOf(await statusText(again)) === iterations, await statusText(again));
    });
  } finally {
    await closeWindow(again);
  }
  if (only && ![...only].some((o) => o.startsWith("saved work in a third run"))) return;
  // A third run with dialog answers of its own: a solved solve saved and reopened, solving on from a saved solve,
  // a spot file out and back in, one turn of a flop solve solved exactly, and a MonkerSolver turn save.
  const solvedSolve = `${files}/solved.plosolve`;
  const keepSolve = `${files}/keep.plosolve`;
  const spotFile = `${files}/BTN-vs-BB.plospot`;
  answerDialogs([
    ...answersOf("saved work in a third run: a solved solve reopened", [solvedSolve, solvedSolve]),
    ...answersOf("saved work in a third run", [keepSolve, keepSolve, spotFile, spotFile]),
  ]);
  const third = await openWindow();
  try {
    await step("saved work in a third run: a solved solve reopened", async () => {
      const driver = third;
      await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
      await driver.findElement(button("Postflop")).click();
      // A small river spot reaches the Quick target within seconds.
      const setup = await openExampleSetup(driver);
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h2c");
      const ranges = await smallRanges(driver, 60, "Qs|Jd|8h|7h|2c");
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await setup.findElement(By.xpath(".//div[@aria-label='Accuracy']/button[normalize-space(.)='Quick']")).click();
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, /^(Solved|Finished|Stopped) /, 180_000);
      const solved = await statusText(driver);
      check("a small river spot solves to its target", /^Solved /.test(solved), solved);
      await fileMenuItem(driver, "Save for study");
      await driver.wait(async () => existsSync(solvedSolve) && statSync(solvedSolve).size > 12 &&
        (await driver.findElements(By.xpath("//button[@aria-haspopup='menu'][normalize-space(.)='File']"))).length > 0, 120_000);
      const bytes = readFileSync(solvedSolve);
      const header = JSON.parse(bytes.subarray(12, 12 + bytes.readUInt32LE(8)).toString("utf8"));
      check("the solved solve is saved for study at its count", header.compact === true && header.iteration === iterationsOf(solved),
        `${header.compact} ${header.iteration} / ${solved}`);
      // The solve on screen has the same count: wait for the opened one to be built in its place.
      const logged = (await statusLog(driver)).length;
      await fileMenuItem(driver, "Open a Quorvanta solve…");
      await driver.wait(async () => (await statusLog(driver)).slice(logged).some((t) => t.startsWith("Building")), 30_000).catch(() => {});
      await waitStatus(driver, /^(Solved|Stopped) /, 120_000);
      const reopened = await statusText(driver);
      check("a solve saved once solved reopens as Solved at its count", /^Solved /.test(reopened) && iterationsOf(reopened) === header.iteration,
        `${reopened} / ${header.iteration}`);
      const keep = await driver.wait(async () => (await driver.findElements(button("Keep solving")))[0], 10_000);
      const title = await keep.getAttribute("title");
      check("and, saved for study, cannot be solved on", !(await keep.isEnabled()) &&
        title === "This solve was saved without the solver's state, so it cannot be solved further. Solve the spot again to continue.", title);
      await screenshot(driver, "solved-solve-reopened");
    });

    await step("saved work in a third run", async () => {
      const driver = third;
      await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
      await driver.findElement(button("Postflop")).click();
      // A small turn spot, saved to keep solving and opened again.
      let setup = await openSetup(driver);
      await setup.findElement(button("Load example spot")).click();
      await driver.wait(async () => (await driver.findElement(By.id("setup-range-0")).getAttribute("value")).length > 0, 20_000);
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h");
      const small = (count, dead) => smallRanges(driver, count, dead);
      const turnRanges = await small(400, "Qs|Jd|8h|7h");
      await pasteInto(driver, "setup-range-0", turnRanges[0]);
      await pasteInto(driver, "setup-range-1", turnRanges[1]);
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, new RegExp(FIGURES), 120_000);
      if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 60_000);
      const savedCount = iterationsOf(await statusText(driver));
      await fileMenuItem(driver, "Save to keep solving");
      await driver.wait(async () => existsSync(keepSolve) && statSync(keepSolve).size > 12, 120_000);
      const header = JSON.parse((() => { const b = readFileSync(keepSolve); return b.subarray(12, 12 + b.readUInt32LE(8)).toString("utf8"); })());
      check("a solve saved to keep solving is a full snapshot at its count", header.compact === false && header.iteration === savedCount,
        `${header.compact} ${header.iteration} / ${savedCount}`);
      // The solve on screen has the same count: wait for the opened one to be built in its place.
      const logged = (await statusLog(driver)).length;
      await fileMenuItem(driver, "Open a Quorvanta solve…");
      await driver.wait(async () => (await statusLog(driver)).slice(logged).some((t) => t.startsWith("Building")), 30_000).catch(() => {});
      await driver.wait(async () => iterationsOf(await statusText(driver)) === savedCount && /^(Stopped|Solved) /.test(await statusText(driver)), 120_000)
        .catch(() => {});
      check("the saved solve opens at its count", iterationsOf(await statusText(driver)) === savedCount, `${await statusText(driver)} / ${savedCount}`);
      const keep = await driver.wait(async () => (await driver.findElements(button("Keep solving")))[0], 10_000);
      check("and may be solved on", await keep.isEnabled());
      await keep.click();
      await driver.findElement(By.xpath("//*[@role='menu']//button[contains(normalize-space(.), 'more iterations')]")).click();
      await driver.wait(async () => iterationsOf(await statusText(driver)) > savedCount, 120_000).catch(() => {});
      const onward = iterationsOf(await statusText(driver));
      check("Keep solving continues the count", onward > savedCount, `${onward} after ${savedCount}`);
      if ((await driver.findElements(button("Stop"))).length) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 60_000);
      await screenshot(driver, "kept-solving");

      // The spot out to a file and back in.
      setup = await openSetup(driver);
      await setup.findElement(button("Export to file")).click();
      await driver.wait(async () => existsSync(spotFile) && statSync(spotFile).size > 0, 20_000);
      const written = JSON.parse(readFileSync(spotFile, "utf8"));
      check("a spot file holds the draft", written.kind === "spot" && written.draft?.board === "QsJd8h7h", JSON.stringify(written).slice(0, 120));
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "2c3d4h");
      // Under the driver, WebKit's own file chooser is answered by the driver's session, never by the program:
      // the driver hands the file to the import's file field.
      await setup.findElement(By.css("input[type=file][accept^='.plospot']")).sendKeys(spotFile);
      const line = async () =>
        driver.executeScript("return (document.querySelector('.saved-status')?.innerText ?? '').replace(/\\s+/g, ' ').trim()");
      await driver.wait(async () => (await line()).startsWith("Opened "), 20_000).catch(() => {});
      check("importing a spot file says where it came from", /^Opened ".+" from BTN-vs-BB\.plospot\. Save it to keep it here\./.test(await line()), await line());
      check("and brings its board back", (await setup.findElement(By.id("setup-board-text")).getAttribute("value")) === "QsJd8h7h");
      await screenshot(driver, "spot-file-imported");

      // A small flop solve in buckets; one turn of it solved exactly, then back.
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h");
      const flopRanges = await small(150, "Qs|Jd|8h");
      await pasteInto(driver, "setup-range-0", flopRanges[0]);
      await pasteInto(driver, "setup-range-1", flopRanges[1]);
      await setup.findElement(button("Solve this spot")).click();
      // A flop solve in buckets tells how far the play still moves instead of how exploitable it is.
      await waitStatus(driver, /^(Solving|Solved|Finished|Stopped) .*[1-9][0-9]* iterations?/, 300_000);
      if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 120_000);
      const flopCount = iterationsOf(await statusText(driver));
      for (let i = 0; i < 2; i++) {
        const checkAction = By.xpath("//div[@class='actions']/button[.//span[@class='action-label' and .='Check']]");
        await driver.wait(async () => (await driver.findElements(checkAction)).length > 0 && (await driver.findElement(checkAction)).isEnabled(), 20_000);
        await driver.findElement(checkAction).click();
        await driver.wait(async () => (await trailSteps(driver)).length === i + 1, 20_000);
      }
      await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Run-outs']")).click();
      await driver.wait(async () => (await driver.findElements(By.css(".runout-row[data-card='2c']"))).length > 0, 120_000);
      await driver.findElement(By.css(".runout-row[data-card='2c']")).click();
      await driver.wait(async () => (await trailSteps(driver)).length === 3, 20_000);
      const exact = await driver.wait(async () => {
        const found = await driver.findElements(button("Solve this turn exactly"));
        return found.length > 0 && (await found[0].isEnabled()) ? found[0] : null;
      }, 60_000);
      await screenshot(driver, "turn-panel");
      await exact.click();
      await driver.wait(async () => (await driver.findElements(button("Back to the flop solve"))).length > 0, 300_000);
      const turnPanel = await driver.findElement(By.css(".turn-panel")).getText();
      check("the turn is solved by itself from the flop solve", turnPanel.includes("Solved exactly from the flop solve of QsJd8h"), turnPanel);
      await screenshot(driver, "turn-exactly");
      await driver.wait(async () => (await driver.findElement(button("Back to the flop solve"))).isEnabled(), 300_000);
      await driver.findElement(button("Back to the flop solve")).click();
      await driver.wait(async () => (await driver.findElements(button("Solve this turn exactly"))).length > 0, 300_000).catch(() => {});
      const back = await trailSteps(driver);
      check("Back to the flop solve returns to the same line", back.length === 3, back.join(" | "));
      check("with the flop's iteration count", iterationsOf(await statusText(driver)) === flopCount, `${await statusText(driver)} / ${flopCount}`);
      await screenshot(driver, "back-to-flop");
    });

    await step("saved work in a third run: a MonkerSolver turn save", async () => {
      const driver = third;
      if (!check("the writer of the synthetic MonkerSolver save is given", Boolean(monkerWriter) && existsSync(monkerWriter), String(monkerWriter))) return;
      // Our own synthetic turn save (AcAdKcKd against AhAsKhKs on 2c7d9hJs, checks only), and a copy cut short.
      const save = `${files}/known-turn.mkr`;
      const cut = `${files}/cut.mkr`;
      execFileSync(monkerWriter, [save, "4321"]);
      const whole = readFileSync(save);
      writeFileSync(cut, whole.subarray(0, whole.length >> 1));
      await driver.findElement(button("Postflop")).click();
      await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']")).click();
      const item = await driver.findElement(By.xpath("//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='Open a MonkerSolver turn save…']]"));
      check("the File menu offers a MonkerSolver turn save", (await item.isEnabled()) && (await item.getText()).includes("A heads-up .mkr file that starts on the turn. Study only."),
        await item.getText());
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      // Under the driver, WebKit's own file chooser is answered by the driver's session: it hands the file to the field.
      const logged = (await statusLog(driver)).length;
      const mkrField = By.css("main:not([hidden]) input[type=file][accept='.mkr']");
      await driver.findElement(mkrField).sendKeys(save);
      await driver.wait(async () => (await statusLog(driver)).slice(logged).some((t) => t.startsWith("Building")), 30_000).catch(() => {});
      const noteText = async () => driver.executeScript("return document.querySelector('main:not([hidden]) .solve-note')?.textContent ?? ''");
      await driver.wait(async () => (await noteText()) !== "", 60_000).catch(() => {});
      check("an opened MonkerSolver save carries its note", (await noteText()) === "Opened from MonkerSolver. Its save holds one action for each group of hands " +
        "on the river, so a river frequency may show 100% where the solve mixed; the turn is exact.", await noteText());
      await waitStatus(driver, /^(Solved|Stopped) /, 60_000);
      const opened = await statusText(driver);
      // The engine records an imported save at iteration 1, whatever the save's own count.
      check("it opens at iteration 1", iterationsOf(opened) === 1, opened);
      const keep = await driver.wait(async () => (await driver.findElements(button("Keep solving")))[0], 10_000);
      check("and is for study only", !(await keep.isEnabled()) && (await keep.getAttribute("title")).startsWith("This solve was saved without the solver's state"));
      // Its first decision: the first player checks every time (every strategy byte of the save is 100).
      const first = await driver.wait(async () => (await driver.findElements(By.css("main:not([hidden]) .decision")))[0], 20_000);
      const actions = await driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) .decision button.action")]
        .map((b) => b.querySelector(".action-label").textContent + " " + (b.querySelector(".action-freq")?.textContent ?? ""))`);
      check("its first decision is OOP's, checking at 100%", (await first.getText()).startsWith("OOP to act") && /^Check 100(\.0)?%$/.test(actions.join("|")),
        `${(await first.getText()).split("\n")[0]}: ${actions.join("|")}`);
      const setup = await openSetup(driver);
      const facts = await driver.executeScript(`return ["setup-board-text", "setup-pot", "setup-stack"].map((id) => document.getElementById(id).value)`);
      check("the setup takes the save's board, pot and stack", facts.join(",") === "2c7d9hJs,10,50", facts.join(","));
      const boxes = await driver.executeScript(`return [0, 1].map((i) => document.getElementById("setup-range-" + i).value)`);
      check("and each player's one hand", /KdAdKcAc/.test(boxes[0]) && /KsAsKhAh/.test(boxes[1]), boxes.join(" / "));
      await setup.findElement(byLabel("Close setup")).click();
      await screenshot(driver, "monker-opened");

      await driver.findElement(mkrField).sendKeys(cut);
      const error = await driver.wait(async () => (await driver.findElements(By.css("main:not([hidden]) .step-error")))[0], 60_000);
      check("a cut MonkerSolver save says so", (await error.getText()) === "cut.mkr could not be opened. This is not a MonkerSolver save.", await error.getText());
      check("and the solve on screen stays", (await statusText(driver)) === opened && (await noteText()).startsWith("Opened from MonkerSolver."),
        await statusText(driver));
      await screenshot(driver, "monker-cut");
    });

    await step("saved work in a third run: figures with 200 saved spots", async () => {
      // Figures only (INFO lines), never a pass or fail on speed: the machine is shared.
      const driver = third;
      const machine = () => `load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}, ${cpus().length} cores`;
      const until = async (test, ms) => {
        const started = Date.now();
        await driver.wait(test, ms);
        return Date.now() - started;
      };
      await driver.findElement(button("Postflop")).click();
      // 200 spots with the example's two full ranges (about 0.5 MB a draft), written through the page's own module.
      await driver.manage().setTimeouts({ script: 600_000 });
      const filled = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        (async () => {
          const draft = await quorvantaTest.exampleSpot();
          const started = performance.now();
          for (let i = 0; i < 200; i++) await quorvantaTest.saveSpot("Figure spot " + String(i).padStart(3, "0"), { ...draft, pot: 100 + i });
          const written = performance.now() - started;
          const listedAt = performance.now();
          const count = (await quorvantaTest.listSpots()).length;
          return { written, listed: performance.now() - listedAt, count };
        })().then(done, (e) => done({ error: String(e) }));`);
      await driver.manage().setTimeouts({ script: 60_000 });
      check("200 spots are saved through the page's module", filled.count >= 200, JSON.stringify(filled));
      console.log(`INFO 200 saved spots of the example's ranges written in ${Math.round(filled.written)} ms; listSpots() ${Math.round(filled.listed)} ms (${filled.count} spots; ${machine()})`);
      const optionCount = () => driver.executeScript("return document.querySelectorAll('#saved-open option').length");
      const reloaded = Date.now();
      await reloadPage(driver);
      const shown = await until(async () => (await driver.findElements(By.css(".start-saved button"))).length === 8, 60_000);
      console.log(`INFO with ${filled.count} saved spots: page reload to the start screen's 8 saved spots ${Date.now() - reloaded} ms (${shown} ms after the Postflop tab; ${machine()})`);
      const opening = Date.now();
      const setup = await openSetup(driver);
      const listed = await until(async () => (await optionCount()) === filled.count + 1, 60_000).catch(() => -1);
      console.log(`INFO the setup's list of ${filled.count} saved spots: ${Date.now() - opening} ms from Edit spot (${machine()})`);
      check("the setup lists every saved spot", listed >= 0, String(await optionCount()));
      const line = () => driver.executeScript("return (document.querySelector('.spot-status')?.innerText ?? '').replace(/\\s+/g, ' ').trim()");
      // One save by name, from the button to its line.
      const saveStarted = Date.now();
      await setup.findElement(button("Save this spot…")).click();
      const box = await setup.findElement(By.id("saved-name"));
      await typeInto(driver, box, "Figure check");
      await box.sendKeys(Key.ENTER);
      await until(async () => (await line()).startsWith("This is Figure check."), 60_000);
      console.log(`INFO one save among ${filled.count + 1} saved spots: ${Date.now() - saveStarted} ms to its line (${machine()})`);
      // One open from the list, timed alone: the save's own work settles first.
      await driver.sleep(3_000);
      const openStarted = Date.now();
      await choose(driver, "saved-open", "Figure spot 100");
      await until(async () => (await line()).startsWith("This is Figure spot 100."), 60_000);
      const pot = await setup.findElement(By.id("setup-pot")).getAttribute("value");
      console.log(`INFO one open among ${filled.count + 1} saved spots: ${Date.now() - openStarted} ms to its line (${machine()})`);
      check("a spot opens from the long list", pot === "200", pot);
      await screenshot(driver, "two-hundred-saved-spots");

      // "Load both files…" of the two example files, from the choice to both boxes filled.
      await pasteInto(driver, "setup-range-0", "");
      await pasteInto(driver, "setup-range-1", "");
      const samples = ["example-oop.txt", "example-ip.txt"].map((f) => `${pageFolder}/public/samples/${f}`);
      const sizes = samples.map((f) => readFileSync(f, "utf8").trim().length);
      const filledBoxes = () => driver.executeScript(`return [0, 1].map((i) => document.getElementById("setup-range-" + i).value.trim().length)`);
      const loadStarted = Date.now();
      await driver.findElement(By.css("#setup-ranges input[type=file][multiple]")).sendKeys(samples.join("\n"));
      await until(async () => { const n = await filledBoxes(); return n[0] > 0 && n[1] > 0; }, 60_000).catch(() => {});
      const boxes = await filledBoxes();
      console.log(`INFO "Load both files…" of the two example files: ${Date.now() - loadStarted} ms to both range boxes filled (${machine()})`);
      check("Load both files fills each box with the file named after its player", boxes.join() === sizes.join(), `${boxes} / ${sizes}`);
      await driver.executeScript("document.getElementById('setup-ranges').scrollIntoView()");
      await screenshot(driver, "load-both-files");
      await setup.findElement(byLabel("Close setup")).click();
    });
  } finally {
    await closeWindow(third);
  }
}

run()
  .catch((e) => check("end-to-end run", false, String(e?.stack ?? e)))
  .finally(() => {
    const failed = results.filter((r) => !r).length;
    console.log(`${results.length - failed} passed, ${failed} failed`);
    process.exit(failed === 0 && results.length > 0 ? 0 : 1);
  });
