// What the window checks share: the run's arguments, the driver's names,
// results, screenshots, the run's own processes, the one in-page read, the
// setup made once per run, and the small moves a user makes (open the setup,
// type into a field, pick from a menu). The runner is e2e.mjs; the checks
// themselves live in areas/, one module per area.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus } from "node:os";
import { dirname } from "node:path";
import { createRequire } from "node:module";
import { engineOverStdin as engineStdin, u32 } from "./engine_stdin.mjs";
import { isEngine, isWebProcess, processesUnderPid, proportionalKiB, residentKiB } from "./processes.mjs";

// ---- results ----
export const results = [];
// Kept to be said again at the end: CI shows only the head and tail of a long log.
export const failedLines = [];
let currentStepName = null;
export const stepStarted = (name) => { currentStepName = name; };
export function check(name, pass, detail = "") {
  results.push(pass);
  const line = `${pass ? "PASS" : "FAIL"} ${name}${detail === "" ? "" : `: ${detail}`}`;
  if (!pass) failedLines.push(`${line.slice(0, 2000)} (in step "${currentStepName ?? "none"}")`);
  console.log(line);
  return pass;
}

/**
 * A step of the run: its name (E2E_ONLY matches its start), the window it runs in (1 the first start of a fresh
 * profile, 2 the same profile restarted, 3 a third start with dialog answers of its own, 4 and up later starts of
 * the same profile), the paths the host's file dialogs answer while it runs, in the order it asks (or a function
 * that gives them when its window opens), `onlyByName` for a step that runs only when E2E_ONLY names it, and
 * `endsProgram` for the one step of its window that ends the program by a signal: its window is started so that
 * the program's exit status lands in `programExit`.
 */
export const step = (name, run, { window = 1, answers = [], onlyByName = false, endsProgram = false } = {}) =>
  ({ name, run, window, answers, onlyByName, endsProgram });

/**
 * Setup several steps need, made once per run and named: the first step that asks makes it, the others find it
 * made (also when E2E_ONLY runs one of them alone). Setup that lives in a window (`inWindow`) is made again in
 * the next window.
 */
const made = new Map();
export function shared(name, make, { inWindow = false } = {}) {
  if (!made.has(name)) {
    console.log(`INFO shared setup "${name}": made now`);
    made.set(name, { inWindow, value: Promise.resolve().then(make) });
  }
  return made.get(name).value;
}
/** Marks shared setup as made by a step that makes it along its own checks. */
export const sharedMade = (name, value, { inWindow = false } = {}) => made.set(name, { inWindow, value: Promise.resolve(value) });
/** Forgets the shared setup that lived in the window just closed. */
export function windowClosed() {
  for (const [name, { inWindow }] of made) if (inWindow) made.delete(name);
}

// ---- the run's arguments and the driver ----
// Usage: node e2e.mjs PROGRAM PAGE_FOLDER SCREENSHOTS DRIVER_URL [ENGINE [MONKER_WRITER]]
export const [program, pageFolder, shots, server, engine, monkerWriter] = process.argv.slice(2);
const require = createRequire(`${pageFolder}/package.json`);
export const { Builder, By, Key } = require("selenium-webdriver");

/** How much busier than its cores the machine is now (1-minute load over cores), between 1 and 4. */
export const loadStretch = () => Math.min(4, Math.max(1, Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]) / cpus().length));

// ---- stale elements ----
// An element the driver found is a handle on one node; when the page redraws, the node is gone and the next read
// through the handle fails with "stale element". Reads that can race a redraw go through `inPage` below. For the
// rest, every handle remembers how it was found, and a read or a click through a stale handle finds the element
// again and retries, at most three times, saying so in the log: what the user sees there now is what is read.
{
  const { WebDriver, WebElement, WebElementPromise, error } = require("selenium-webdriver");
  const findOne = WebDriver.prototype.findElement;
  const findAll = WebDriver.prototype.findElements;
  const findOneIn = WebElement.prototype.findElement;
  const findAllIn = WebElement.prototype.findElements;
  const remember = (element, how, again) => {
    element.foundBy = how;
    element.findAgain = again;
    return element;
  };
  const described = (locator) => String(locator?.value ?? locator);
  WebDriver.prototype.findElement = function (locator) {
    const again = () => findOne.call(this, locator);
    const found = findOne.call(this, locator);
    found.then((e) => remember(e, described(locator), again), () => {});
    // Chained reads (driver.findElement(…).getText()) go through the promise itself.
    return remember(found, described(locator), again);
  };
  WebDriver.prototype.findElements = function (locator) {
    return findAll.call(this, locator).then((list) =>
      list.map((e, i) => remember(e, `${described(locator)} [${i}]`, async () => (await findAll.call(this, locator))[i] ?? Promise.reject(new Error(`${described(locator)} [${i}] is gone`)))));
  };
  // A lookup inside a stale element looks inside the element found again.
  const fresh = async (element) => (element.findAgain ? element.findAgain() : element);
  WebElement.prototype.findElement = function (locator) {
    const how = `${this.foundBy ?? "an element"} / ${described(locator)}`;
    const again = async () => findOneIn.call(await fresh(this), locator);
    const found = retried(how, "find", () => findOneIn.call(this, locator), again).then((e) => remember(e, how, again));
    return remember(new WebElementPromise(this.getDriver(), found), how, again);
  };
  WebElement.prototype.findElements = function (locator) {
    const how = `${this.foundBy ?? "an element"} / ${described(locator)}`;
    return retried(how, "find", () => findAllIn.call(this, locator), async () => findAllIn.call(await fresh(this), locator)).then((list) =>
      list.map((e, i) => remember(e, `${how} [${i}]`, async () => (await findAllIn.call(await fresh(this), locator))[i] ?? Promise.reject(new Error(`${how} [${i}] is gone`)))));
  };
  async function retried(how, what, first, again) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await (attempt === 1 ? first() : again());
      } catch (e) {
        if (!(e instanceof error.StaleElementReferenceError) || attempt > 3) throw e;
        console.log(`INFO stale element on ${what} (${how}): found again, try ${attempt} of 3`);
      }
    }
  }
  // A wait's time limit is there to catch a hang, not to time the program: on a machine busier than its cores
  // (a build beside the run, other tests) every limit stretches with the load, up to four times.
  const wait = WebDriver.prototype.wait;
  WebDriver.prototype.wait = function (condition, timeout, ...rest) {
    return wait.call(this, condition, timeout === undefined ? timeout : Math.round(timeout * loadStretch()), ...rest);
  };
  // A script handed a stale element fails before it runs: hand it the elements found again.
  for (const name of ["executeScript", "executeAsyncScript"]) {
    const original = WebDriver.prototype[name];
    WebDriver.prototype[name] = function (script, ...args) {
      const elements = args.filter((a) => a instanceof WebElement && a.findAgain);
      if (elements.length === 0) return original.call(this, script, ...args);
      let now = args;
      return retried(elements.map((e) => e.foundBy).join(", "), name, () => original.call(this, script, ...now), async () => {
        now = await Promise.all(args.map((a) => (a instanceof WebElement && a.findAgain ? a.findAgain() : a)));
        return original.call(this, script, ...now);
      });
    };
  }
  for (const name of ["getText", "getAttribute", "getProperty", "getCssValue", "getRect", "getTagName", "isEnabled", "isDisplayed",
    "isSelected", "click", "sendKeys", "clear"]) {
    const original = WebElement.prototype[name];
    WebElement.prototype[name] = function (...args) {
      if (!this.findAgain) return original.apply(this, args);
      let element = this;
      return retried(this.foundBy, name, () => original.apply(element, args), async () => {
        element = await this.findAgain();
        // A handle kept by the step points at the element found again from now on.
        if (!(this instanceof WebElementPromise)) this.id_ = element.id_;
        return original.apply(element, args);
      });
    };
  }
  // "Solve this spot" stays off until the engine has sized the spot (and a spot that does not fit keeps it off): a
  // step's click on it waits for it to come on, as a user would, and then clicks whatever it is.
  // A button low in the setup drawer sits under the drawer's fixed footer until scrolled, and the driver's own
  // scrolling does not always bring it out: a click the driver finds not interactable scrolls the element to the
  // middle of its scroll box, as a user would, and is tried once more.
  const click = WebElement.prototype.click;
  WebElement.prototype.click = async function (...args) {
    if (String(this.foundBy ?? "").includes("'Solve this spot'")) {
      // A range just pasted reaches the draft after its box's pause (250 ms), which sizes the spot again and holds
      // the button off once more: a click in that moment would fall on a disabled button.
      await this.getDriver().wait(() => this.isEnabled(), 60_000).catch(() => {});
      await new Promise((r) => setTimeout(r, 400));
      await this.getDriver().wait(() => this.isEnabled(), 60_000).catch(() => {});
    }
    try {
      return await click.apply(this, args);
    } catch (e) {
      if (!(e instanceof error.ElementNotInteractableError) && !(e instanceof error.ElementClickInterceptedError)) throw e;
      console.log(`INFO ${e.name} on click (${this.foundBy ?? "an element"}): scrolled to the middle, tried again`);
      await this.getDriver().executeScript("arguments[0].scrollIntoView({ block: 'center' })", this);
      return click.apply(this, args);
    }
  };
}
export const { PNG } = require("pngjs");

// ---- the run's own processes ----
// The WebKit driver this run started (e2e.sh hands its pid over): the programs it starts are its children, and the
// engines and web processes of a window are under its program. Another window of the same build on the machine (a
// developer's own run, a benchmark, a second CI) has other pids and is never looked at, let alone killed.
export const driverPid = Number(process.env.E2E_DRIVER_PID ?? 0);
/** The program of the window open now and every process under it. */
export function ourProcesses() {
  if (!driverPid) throw new Error("E2E_DRIVER_PID is not set: run the checks through e2e.sh");
  return processesUnderPid(driverPid).filter((p) => p.pid !== driverPid);
}
/** The engine processes of the window open now. */
export const enginePids = () => ourProcesses().filter(isEngine).map((p) => p.pid);
// Resident memory (kB) of the window's web processes.
export const webProcessRss = () => ourProcesses().filter(isWebProcess).map((p) => residentKiB(p.pid)).filter((k) => k > 0);
export const webProcessPss = () => ourProcesses().filter(isWebProcess).map((p) => proportionalKiB(p.pid)).filter((k) => k > 0);
// CPU seconds (user + system) used so far by the program, its web processes and the rest under it (engines, network).
export function cpuByKind() {
  const ticks = { window: 0, web: 0, engines: 0, other: 0 };
  for (const p of ourProcesses()) {
    const kind = p.depth === 1 ? "window" : isWebProcess(p) ? "web" : isEngine(p) ? "engines" : "other";
    ticks[kind] += Number(p.fields[11]) + Number(p.fields[12]);
  }
  return Object.fromEntries(Object.entries(ticks).map(([k, v]) => [k, v / 100]));
}

// ---- reading the page ----
/**
 * Runs `read` inside the page in one step and hands back what it returns: the one way to read an element the
 * page may redraw. A driver's element found in one round trip and read in the next can be gone by then (a
 * trainer's question card redrawn between the two is a "stale element"); a read inside the page sees one frame.
 * `read` gets the page's `document` scope and `args`; it must return plain values (text, numbers, arrays).
 */
export const inPage = (driver, read, ...args) => driver.executeScript(`return (${read})(...arguments)`, ...args);
/** The text of every element `css` matches, in the page (the shown text, blanks squeezed). */
export const texts = (driver, css) =>
  inPage(driver, (css) => [...document.querySelectorAll(css)].map((e) => (e.innerText ?? e.textContent).replace(/\s+/g, " ").trim()), css);
/** The text of the first element `css` matches, or "" when there is none. */
export const textOf = async (driver, css) => (await texts(driver, css))[0] ?? "";
/** The count of elements `css` matches, in the page. */
export const countOf = (driver, css) => inPage(driver, (css) => document.querySelectorAll(css).length, css);

// ---- a transfer's bar ----

/**
 * Notes every text the save/open bar shows from now on, in the page: a MutationObserver sees each state the page
 * draws, however short (a driver's round trip may outlast one), and "" when the bar goes.
 */
export const watchTransferBar = (driver) => driver.executeScript(`
  window.barObserver?.disconnect();
  window.barTexts = [];
  const note = () => {
    const text = document.querySelector("main:not([hidden]) .transfer-bar .transfer-text")?.textContent ?? "";
    if ((window.barTexts.at(-1) ?? "") !== text) window.barTexts.push(text);
  };
  note();
  window.barObserver = new MutationObserver(note);
  window.barObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`);
/** The texts noted since watchTransferBar, and the watch ended. */
export const transferBarTexts = (driver) =>
  driver.executeScript("window.barObserver?.disconnect(); window.barObserver = null; return window.barTexts ?? [];");

/**
 * What a user should see of each bar among `texts` (a step's label, then "… N %" and maybe the size): an amount
 * whenever the bar shows, a per cent that never goes down under one label, and, where a bar went or gave way to
 * the next step's from 0, its end (100 %) shown before it went. Empty when all hold, else what broke.
 */
export function transferBarFaults(texts) {
  const faults = [];
  const percentOf = (t) => Number(/… (\d+) %/.exec(t)?.[1] ?? NaN);
  const labelOf = (t) => t.split("…")[0];
  for (let k = 0; k < texts.length; k++) {
    const t = texts[k];
    if (t === "") continue;
    if (!Number.isFinite(percentOf(t))) faults.push(`no amount: "${t}"`);
    const before = texts[k - 1] ?? "";
    if (before !== "" && labelOf(before) === labelOf(t) && percentOf(t) < percentOf(before)) faults.push(`went back: "${before}" to "${t}"`);
    const after = texts[k + 1];
    // A step may hand its bar on to the next one (an open's header read to the solver's open), which goes on from
    // where it stands.
    if (after !== undefined && (after === "" || labelOf(after) !== labelOf(t)) && percentOf(t) !== 100 &&
      !(after !== "" && percentOf(after) >= percentOf(t)))
      faults.push(`went at "${t}"`);
  }
  return faults;
}

// ---- the Postflop status bar and EV facts as laid out ----

/**
 * The source of a page function that reads, in one synchronous step, how the Postflop status bar and EV facts are
 * laid out: whether the exploitability (and how far a Stop or a measure is) shows whole inside the status, and whether each
 * EV value keeps to one line inside its row. Its lines are counted from the text's own boxes, not from a height.
 */
const POSTFLOP_FIT = `() => {
  const pane = document.querySelector("main[aria-label='Postflop']");
  const status = pane?.querySelector(".postflop > .solve-bar .solve-status");
  if (!status) return null;
  const lines = (el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    if (rects.length === 0) return 0;
    const firstBottom = Math.min(...rects.map((r) => r.bottom));
    return 1 + new Set(rects.filter((r) => r.top >= firstBottom - 1).map((r) => Math.round(r.top))).size;
  };
  const box = status.getBoundingClientRect();
  const inside = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.left >= box.left - 1 && r.right <= box.right + 1 && el.scrollWidth <= el.clientWidth + 1 && lines(el) === 1;
  };
  const text = (status.textContent ?? "").replace(/\\s+/g, " ").trim();
  const figure = [...status.children].find((c) => / exploitable/.test(c.textContent ?? ""));
  const evs = [...pane.querySelectorAll(".facts .fact")].filter((f) => / EV/.test(f.querySelector("dt")?.textContent ?? "")).map((f) => {
    const dd = f.querySelector("dd");
    const row = f.getBoundingClientRect();
    const r = dd?.getBoundingClientRect();
    return { text: (dd?.textContent ?? "").trim(), oneLine: !!dd && lines(dd) === 1 && dd.scrollWidth <= dd.clientWidth + 1 && r.right <= row.right + 1 };
  });
  return {
    text, width: Math.round(box.width), windowWidth: innerWidth,
    stopping: /^(Stopping|Measuring the solve)/.test(text),
    figure: figure ? inside(figure) : null,
    far: inside(status.querySelector(".stopping-far, .measure-far")),
    evs, note: (pane.querySelector(".facts .fact-note")?.textContent ?? "").trim(),
  };
}`;

/** How the Postflop status and EV facts are laid out now (see POSTFLOP_FIT), read in one in-page step. */
export const postflopFit = (driver) => driver.executeScript(`return (${POSTFLOP_FIT})()`);

/** The fit holds: the exploitability, when shown, and how far a Stop or a measure is, when said, whole; each EV on one line. */
export const postflopFits = (f) => !!f && f.figure !== false && f.far !== false && f.evs.every((e) => e.oneLine);

/**
 * Notes the fit at every change of the Postflop bar or side panel from now on, while `when` (a pattern) matches
 * the status: a MutationObserver sees each state drawn, however short, and reads its layout in that step.
 */
export const watchPostflopFit = (driver, when) => driver.executeScript(`
  window.fitObserver?.disconnect();
  window.fitSeen = { count: 0, figures: 0, notes: 0, faults: [], last: null };
  const read = ${POSTFLOP_FIT};
  const when = new RegExp(arguments[0]);
  const note = () => {
    const f = read();
    if (!f || !when.test(f.text)) return;
    const seen = window.fitSeen;
    seen.count++;
    if (f.figure !== null) seen.figures++;
    if (f.note) seen.notes++;
    seen.last = f;
    const fits = f.figure !== false && f.far !== false && f.evs.every((e) => e.oneLine);
    if (!fits && seen.faults.length < 5) seen.faults.push(f);
  };
  window.fitObserver = new MutationObserver(note);
  const pane = document.querySelector("main[aria-label='Postflop']");
  for (const part of pane ? pane.querySelectorAll(".postflop > .solve-bar, .side-panel") : [])
    window.fitObserver.observe(part, { subtree: true, childList: true, characterData: true });
  note();`, when.source);
/** What the watch saw since watchPostflopFit, and the watch ended. */
export const postflopFitSeen = (driver) =>
  driver.executeScript("window.fitObserver?.disconnect(); window.fitObserver = null; return window.fitSeen ?? null;");

// ---- screenshots and the page's status ----

// Waits for the page's fonts and two frames, so a screenshot shows the
// page's own faces rather than the fallback they swap out.
export async function settle(driver) {
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150))));`);
}

/** The last screenshot the run kept, named in a failed step's report. */
export let lastScreenshot = null;

export async function screenshot(driver, name) {
  await settle(driver);
  const png = Buffer.from(await driver.takeScreenshot(), "base64");
  writeFileSync(`${shots}/${name}.png`, png);
  lastScreenshot = `${shots}/${name}.png`;
  const image = PNG.sync.read(png);
  return {
    width: image.width,
    height: image.height,
    rgb: (x, y) => [...image.data.subarray(4 * (y * image.width + x), 4 * (y * image.width + x) + 3)],
  };
}

export const CRASH_TEXT =
  "The solver stopped, most likely because the spot needed more memory than this browser allows, and has been started again. Try fewer bet sizes, a smaller stack or narrower ranges.";

export const statusLog = (driver) => driver.executeScript("return quorvantaTest.statusLog.map((e) => e.text)");
// The status bar's pieces as shown, joined by blanks (its parts are separate elements).
export const statusText = (driver) =>
  driver.executeScript(`
    const bar = document.querySelector("main[aria-label='Postflop'] .solve-status, main[aria-label='Postflop'] .solve-bar .busy");
    if (!bar) return "";
    const parts = bar.children.length ? [...bar.children].map((e) => e.textContent) : [bar.textContent];
    return parts.map((t) => t.replace(/\\s+/g, " ").trim()).filter((t) => t !== "").join(" ");`);

// Iterations per second of one spot driven directly over the engine's stdin,
// one iteration a request as the worker asks for them.
// One engine process of this build, asked over its stdin as the desktop program asks it.
// How long the speed figures (INFO lines, never a pass or fail: the machine is shared) sample: a short window in a
// CI run, the full one where the figures themselves are wanted (E2E_FIGURES=full, as for docs/benchmarks.md).
export const sampleSeconds = (full) => (process.env.E2E_FIGURES === "full" ? full : Math.max(2, Math.round(full * 0.4)));

export { u32 };
/** This run's engine over its stdin (see engine_stdin.mjs). */
export const engineOverStdin = () => engineStdin(engine);

export async function directRate(spot, threads, seconds) {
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
export async function directThreeWayRate(config, threads, seconds) {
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
export async function directPreflopRate(config, threads, seconds) {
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
export async function quickHeadsUpSetup(driver, stack = "20") {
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
export async function limpedFlopFromFile(driver, path, first, shot) {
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
  // The setup opens once the line's ranges have been handed over, with its spot (a limped pot of 2) in it.
  const setup = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 30_000);
  await driver.wait(async () => (await setupFields(driver)).startsWith("2,"), 30_000).catch(() => {});
  return { setup, fields: await setupFields(driver) };
}
/** The Postflop setup's pot, stack, big blind and two names, read in the page, joined by commas. */
export const setupFields = (driver) => driver.executeScript(
  `return ["setup-pot", "setup-stack", "setup-bb", "setup-name-0", "setup-name-1"].map((id) => document.getElementById(id)?.value).join(",")`);

export const pane = (name) => By.xpath(`//main[@aria-label='${name}']`);
// Both workspaces stay mounted; the one not shown sits in a hidden pane and its buttons are left out.
export const button = (name) => By.xpath(`//button[normalize-space(.)='${name}' and not(ancestor::main[@hidden])]`);
export const dialogNamed = (name) => By.xpath(`//*[@role='dialog' and @aria-label='${name}']`);
export const focusedText = (driver) => driver.executeScript("return document.activeElement?.textContent ?? ''");

// ---- the Postflop workspace ----
export const setupOpen = async (driver) => (await driver.findElements(dialogNamed("Spot setup"))).length > 0;
export async function openSetup(driver) {
  if (!(await setupOpen(driver))) await driver.findElement(button("Edit spot")).click();
  return driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 5_000);
}
// The setup with the example spot loaded: steps that cut small ranges out of the example's own start from it,
// whatever an earlier step (a preflop hand-over, a three-player spot) left in the draft. The pot is changed first
// so the wait sees the example's own arrive, not a draft that already looked like it.
// A spot chosen by its situation keeps the pot under "Change pot, stacks or names by hand", closed.
// Right after a reload the setup can be drawn again (a draft read back late), so the pot and the button are found
// and used in one in-page step, as a user's edit and click would be.
export async function openExampleSetup(driver) {
  await openSetup(driver);
  await driver.wait(() => inPage(driver, () => {
    const pot = document.getElementById("setup-pot");
    const load = [...(pot?.closest("[role=dialog]")?.querySelectorAll("button") ?? [])]
      .find((b) => b.textContent.trim() === "Load example spot");
    if (!load) return false;
    const byHand = pot.closest("details.by-hand");
    if (byHand) byHand.open = true;
    pot.value = "1";
    pot.dispatchEvent(new Event("input", { bubbles: true }));
    load.click();
    return true;
  }), 5_000);
  const loaded = () => driver.executeScript(
    "return document.getElementById('setup-pot').value === '54' && document.getElementById('setup-range-0').value.length > 0");
  await driver.wait(loaded, 20_000);
  return driver.findElement(dialogNamed("Spot setup"));
}
// The example's full-range turn solved to its first figures and stopped there if it still runs: a save to keep
// solving of a few hundred MB.
export async function solveExampleToFirstFigures(driver) {
  const setup = await openSetup(driver);
  await setup.findElement(button("Load example spot")).click();
  await driver.wait(async () => (await driver.findElement(By.id("setup-range-0")).getAttribute("value")).length > 0, 20_000);
  await setup.findElement(button("Solve this spot")).click();
  await waitStatus(driver, new RegExp(FIGURES), 300_000);
  if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
}
// Both workspaces stay mounted; only the one on screen counts.
export const byLabel = (label) => By.xpath(`//*[@aria-label='${label}' and not(ancestor::main[@hidden])]`);
// Replaces a field's text as typing would (select all, then type).
export async function typeInto(driver, element, text) {
  await element.click();
  await element.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text !== "") await element.sendKeys(text);
}
// Long range texts go in at once, as a paste would.
export const pasteInto = (driver, id, text) =>
  driver.executeScript(`
    const box = document.getElementById(arguments[0]);
    box.value = arguments[1];
    box.dispatchEvent(new Event("input", { bubbles: true }));`, id, text);
// Picks a select's entry as a user's choice would (the driver cannot click options here).
export const choose = (driver, id, value) =>
  driver.executeScript(`
    const select = document.getElementById(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event("change", { bubbles: true }));`, id, value);
// The first `count` hands of each range box that hold none of the cards matched by `dead` (such as "Qs|Jd|8h").
export const smallRanges = (driver, count, dead) => driver.executeScript(`
  const dead = new RegExp(arguments[1]);
  const small = (t) => t.split(",").filter((h) => !dead.test(h.slice(0, 8))).slice(0, arguments[0]).join(",");
  return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`,
count, dead);
export const trailSteps = async (driver) => Promise.all((await driver.findElements(By.css(".trail .trail-step"))).map((e) => e.getText()));
export const waitStatus = (driver, pattern, ms) =>
  driver.wait(async () => pattern.test(await statusText(driver)), ms).catch(async (e) => {
    throw new Error(`status bar "${await statusText(driver)}" never matched ${pattern}: ${e}`);
  });
// The page keeps its own setup as it goes (pagehide), which would write over a draft a step has just put in
// storage to start from; the stored draft is put back after the page's own keeping.
// A draft to start from (a JSON text, or null for none) is written in the same in-page step that holds it
// through the page's going: the page's own keep timer, firing between two driver calls, would otherwise put
// the page's draft back.
export async function reloadPage(driver, draft = undefined) {
  await driver.executeScript(`
    const key = "quorvanta.spot.v1";
    const given = arguments[0];
    if (given.set) given.value === null ? localStorage.removeItem(key) : localStorage.setItem(key, given.value);
    const stored = localStorage.getItem(key);
    window.addEventListener("pagehide", () => {
      try {
        if (stored === null) localStorage.removeItem(key);
        else localStorage.setItem(key, stored);
      } catch {}
    });`, draft === undefined ? { set: false, value: null } : { set: true, value: draft });
  await driver.navigate().refresh();
  await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
  await driver.findElement(button("Postflop")).click();
}
export const setupError = async (driver) => {
  const found = await driver.findElements(By.css(".drawer .setup-error"));
  return found.length ? found[0].getText() : null;
};
export const statusAt = (driver, pattern) =>
  driver.executeScript(`const e = quorvantaTest.statusLog.find((x) => new RegExp(arguments[0]).test(x.text)); return e ? e.at : null;`, pattern);
// While a solve runs its word may say how far the running iteration or its check is ("Solving iteration 3: 54 %",
// "Measuring the solve… 4.3 s"), before the exploitability.
export const RUNNING = "(Solving( iteration [0-9,]+(: [0-9]+ %|…))?|Measuring the solve(… [0-9.]+ s|: [0-9]+ %( · [0-9.]+ s)?))";
export const FIGURES = `^(${RUNNING}|Solved|Finished|Stopped) [<0-9.]+% exploitable`;

// Test builds answer the host's file dialogs from a list read when the window opens.
export const files = `${dirname(shots)}/files`;
// How the program of a window opened with `endsProgram` ended: its exit status, or 128 and the signal's number.
export const programExit = `${dirname(shots)}/program-exit-status`;
export const savedSolve = `${files}/QsJd8h7h_pot54_stack108.plosolve`;
export const damagedSolve = `${files}/damaged.plosolve`;
export const batchReport = `${files}/two-flops.ploreport.json`;
export const batchCsv = `${files}/two-flops.csv`;
export const batchReportCopy = `${files}/one-flop.ploreport.json`;
export const threeWaySolve = `${files}/three-way.plosolve`;
// The example's full-range turn saved to keep solving by the third start: a few hundred MB.
export const largeSolve = `${files}/large.plosolve`;
export const movedPreflopFolder = `${process.env.XDG_DATA_HOME}/quorvanta/preflop-moved`;
export const defaultPreflopFolder = `${process.env.XDG_DOCUMENTS_DIR}/Quorvanta/Preflop`;
export const answerDialogs = (paths, fresh = false) => {
  if (fresh) rmSync(files, { recursive: true, force: true });
  mkdirSync(files, { recursive: true });
  if (process.env.QUORVANTA_TEST_ANSWERS) writeFileSync(process.env.QUORVANTA_TEST_ANSWERS, paths.join("\n"));
};
// The solve's own count: a figure older than it says " at N iterations" beside it, which is not the count.
export const iterationsOf = (status) =>
  Number((/([0-9,]+) iterations?/.exec(status.replace(/ at [0-9,]+ iterations?/g, ""))?.[1] ?? "").replaceAll(",", ""));
export async function fileMenuItem(driver, title) {
  // Each workspace has a File menu; the one of the mode on screen.
  await driver.findElement(By.xpath("//main[not(@hidden)]//button[@aria-haspopup='menu'][normalize-space(.)='File']")).click();
  await driver.findElement(By.xpath(`//*[@role='menu' and @aria-label='File']//button[.//strong[normalize-space(.)='${title}']]`)).click();
}
// JSON with keys in order: WebDriver hands objects back with their keys reordered.
export const canonical = (value) => JSON.stringify(value, (_, v) =>
  v && typeof v === "object" && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => a.localeCompare(b))) : v);

/** What the X clipboard holds once something is put there (up to 5 s), or "". The run empties it before each copy. */
export async function clipboardText(driver) {
  const read = () => execFileSync("xclip", ["-o", "-selection", "clipboard"], { timeout: 5_000 }).toString();
  let text = "";
  await driver.wait(async () => (text = read()) !== "", 5_000).catch(() => {});
  return text;
}

// ---- setup made once per run ----
/**
 * The synthetic MonkerSolver preflop saves, written by Vitest with what Node reads in each (expected.json) into the
 * data folder, where the host grants the page reads: the folder.
 */
export const monkerSaves = () => shared("MonkerSolver preflop saves", () => {
  const folder = `${process.env.XDG_DATA_HOME}/quorvanta/monker-saves`;
  execFileSync(`${pageFolder}/node_modules/.bin/vitest`, ["run", "src/preflop/monker/windowSaves.test.ts"], {
    cwd: pageFolder, env: { ...process.env, QUORVANTA_MONKER_SAVES: folder }, stdio: ["ignore", "ignore", "inherit"], timeout: 180_000,
  });
  return folder;
});

export const HEADS_UP_PREFLOP = "heads-up 20 bb preflop solve";
/**
 * The Preflop workspace's heads-up 20 bb Quick solve, solving or stopped, which the later preflop steps study
 * ("preflop workspace" makes it along its own checks).
 */
export async function headsUpPreflopSolve(driver) {
  const solveShown = async () => (await countOf(driver, "main[aria-label='Preflop'] .hand-column")) >= 2;
  // Whichever of its views the pane shows: its status names no solve only when it holds none.
  const solveHeld = () => inPage(driver, () => {
    const word = document.querySelector("main[aria-label='Preflop'] .status-word")?.textContent ?? "";
    return word !== "" && word !== "No spot solved yet";
  });
  const make = () => shared(HEADS_UP_PREFLOP, async () => {
    const { pane, drawer } = await quickHeadsUpSetup(driver);
    await drawer.findElement(button("Solve this spot")).click();
    await driver.wait(solveShown, 120_000);
    return pane;
  }, { inWindow: true });
  const pane = await make();
  if (await solveHeld()) return pane;
  // A step since (a page loaded again) took it off the screen though the window stayed: made again.
  made.delete(HEADS_UP_PREFLOP);
  return make();
}
