// The end-to-end checks: WebKitWebDriver drives the real window (the
// program started with --automation) the way a user would, and keeps
// screenshots of what it showed. This file is the runner: it opens the
// windows, runs the steps in order, answers the file dialogs and reports.
// The steps live in areas/, one module per area; what they share (the
// driver's names, the page's status, the run's own processes, the one
// in-page read, the setup made once per run) is in harness.mjs.
//
// To add a step: write it in the module of its area, in that module's list,
//   step("what the user does", async ({ driver }) => { ...; check("what must hold", pass, detail); }),
// reading every element the page may redraw through `inPage`/`texts` (one round
// trip inside the page) and waiting on conditions with `driver.wait`, never a
// fixed sleep. Give `{ answers: [paths] }` for the file dialogs it opens and
// `{ window: 2 }` or `{ window: 3 }` for the restarted windows (`{ window: 4, endsProgram: true }` and up for a
// step that ends its program by a signal and reads how it ended, in a window of its own). It runs after
// the steps named in ORDER below (in the first window, before its last step,
// which kills the web process); put its name in ORDER to run it elsewhere.
// Setup several steps need goes through `shared(name, make)`.
//
// Usage: node e2e.mjs PROGRAM PAGE_FOLDER SCREENSHOTS DRIVER_URL [ENGINE [MONKER_WRITER]] (through e2e.sh)
// E2E_ONLY=name,name runs only the steps whose names start so (and the start) while developing.
import { rmSync } from "node:fs";
import { Builder, answerDialogs, check, failedLines, lastScreenshot, loadStretch, program, programExit, results, screenshot, server, stepStarted, windowClosed } from "./harness.mjs";
import host from "./areas/host.mjs";
import postflop from "./areas/postflop.mjs";
import postflopStops from "./areas/postflopStops.mjs";
import postflopSetup from "./areas/postflopSetup.mjs";
import study from "./areas/study.mjs";
import guide from "./areas/guide.mjs";
import keeping from "./areas/keeping.mjs";
import threeway from "./areas/threeway.mjs";
import deeper from "./areas/deeper.mjs";
import preflop from "./areas/preflop.mjs";
import training from "./areas/training.mjs";
import equity from "./areas/equity.mjs";
import batch from "./areas/batch.mjs";
import restarts from "./areas/restarts.mjs";
import statusbars from "./areas/statusbars.mjs";
import closing from "./areas/closing.mjs";
import spotsetup from "./areas/spotsetup.mjs";

const areas = { host, postflop, postflopStops, postflopSetup, study, guide, keeping, threeway, deeper, preflop, training, equity, batch, restarts, statusbars, closing, spotsetup };

// The order the steps run in. Later steps start from what earlier ones left: the first start's example solve,
// the saved solve "saved solves after a restart" opens, the three-player save "three-way compare" sets beside its
// solve, the dialogs answering in this order, the preflop solve the later preflop steps study.
const ORDER = [
  // The first start of a fresh profile.
  "start", "keyboard", "a redrawn element read again", "transport", "first-start example solve", "the worker path", "modes", "postflop workspace",
  "study views", "guide", "saved spots", "saved solves", "help menu", "samples", "three-way", "three-way compare",
  "spot from a preflop solution", "locks and run-outs", "compare", "hand history", "training", "equity", "batch",
  "three-player turn and batch", "preflop warm start and folder", "engine", "engine paths", "stored spot under the older name", "update button", "diagnostics",
  "first paint", "preflop workspace", "long lists at every window size", "flop from a preflop line", "monker saves", "preflop monker save",
  "preflop trainer", "preflop estimate, imported flop and compare", "long solve", "open choosers with no folder remembered", "start screen", "range typing", "the setup kept on leaving", "workspace sizes",
  "help marks", "settings that last",
  // Last in the first window: the driver's session ends with the web process.
  "web process ends",
  // The same profile in a new program.
  "saved spots after a restart", "settings that last, after a restart", "training after a restart",
  "saved solves after a restart",
  // A third program with dialog answers of its own.
  "saved work in a third run: a solved solve reopened", "saved work in a third run",
  "saved work in a third run: a MonkerSolver turn save", "saved work in a third run: figures with 200 saved spots",
];

const LAST_IN_FIRST_WINDOW = "web process ends";

const only = process.env.E2E_ONLY ? ["start", ...process.env.E2E_ONLY.split(",")] : null;
const willRun = (s) => (only ? only.some((o) => s.name.startsWith(o)) && (!s.onlyByName || only.includes(s.name)) : !s.onlyByName);

/**
 * Every step in run order: those named in ORDER, with each area's others in the order of its module after them
 * (in the first window, before its last step).
 */
function plan() {
  const all = Object.entries(areas).flatMap(([area, list]) => list.map((s) => ({ ...s, area })));
  const byName = new Map(all.map((s) => [s.name, s]));
  if (byName.size !== all.length) throw new Error("two steps share a name");
  for (const name of ORDER) if (!byName.has(name)) throw new Error(`ORDER names "${name}", which no area has`);
  // Nothing runs in a window after its program was ended.
  for (const s of all.filter((t) => t.endsProgram))
    if (all.some((t) => t !== s && t.window === s.window)) throw new Error(`"${s.name}" ends its program: window ${s.window} must hold it alone`);
  const rest = all.filter((s) => !ORDER.includes(s.name));
  // Nothing runs in the first window after its web process is killed.
  const ordered = ORDER.map((n) => byName.get(n));
  const last = ordered.findIndex((s) => s.name === LAST_IN_FIRST_WINDOW);
  return [...ordered.slice(0, last), ...rest.filter((s) => s.window === 1), ...ordered.slice(last), ...rest.filter((s) => s.window !== 1)];
}

// Starts the program and writes how it ended to the file named first: the driver that starts a window reaps it
// and tells nobody.
const EXIT_STATUS = new URL("./exit_status.sh", import.meta.url).pathname;

/** The window of a new program; `endsProgram`: started through EXIT_STATUS, so its exit status lands in programExit. */
async function openWindow(endsProgram) {
  const started = Date.now();
  rmSync(programExit, { force: true });
  const browserOptions = endsProgram
    ? { binary: EXIT_STATUS, args: [programExit, program, "--automation"] }
    : { binary: program, args: ["--automation"] };
  // The session comes up once the window has loaded its page.
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({ browserName: "quorvanta", "webkitgtk:browserOptions": browserOptions })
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

const failures = () => results.filter((r) => !r).length;

// A step that hangs (a page that stopped painting, a driver call that never
// answers) must fail on its own with its name in the log, not eat the whole
// run until CTest kills it without a word. The longest step takes about
// 130 s on a quiet machine; the limits stretch with the load.
const STEP_LIMIT_S = Number(process.env.E2E_STEP_LIMIT_S ?? 360);
// The whole run stops starting steps past this, so it reports itself before
// CTest's timeout (5,400 s, desktop/CMakeLists.txt) ends it silently.
const RUN_BUDGET_S = Number(process.env.E2E_RUN_BUDGET_S ?? 2400);

class StepOverrun extends Error {}
const within = (promise, ms, what) => {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new StepOverrun(what)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
};

/** Runs one step; false when the window can no longer be trusted (the step hung). */
async function runStep(s, driver) {
  const started = Date.now();
  const failedBefore = failures();
  stepStarted(s.name);
  const limit = STEP_LIMIT_S * loadStretch();
  let hung = false;
  try {
    await within(Promise.resolve().then(() => s.run({ driver })), limit * 1000, `the step ran past its ${limit.toFixed(0)} s limit`);
  } catch (e) {
    hung = e instanceof StepOverrun;
    check(s.name, false, hung ? e.message : String(e?.stack ?? e));
  }
  const seconds = `${((Date.now() - started) / 1000).toFixed(1)} s, waits stretched ×${loadStretch().toFixed(1)} for the load`;
  if (failures() === failedBefore) {
    console.log(`INFO step "${s.name}" (${s.area}): ${seconds}`);
    return true;
  }
  // What the window showed when the step gave up, and what the page itself complained of.
  const stepShot = lastScreenshot;
  const slug = s.name.replace(/[^a-z0-9]+/gi, "-");
  const firstLine = (e) => String(e).split("\n")[0];
  const now = await within(screenshot(driver, `failed-${slug}`), 30_000, "no screenshot within 30 s").then(() => lastScreenshot, (e) => `none (${firstLine(e)})`);
  const errors = await within(driver.executeScript("return window.quorvantaTest?.consoleErrors ?? null"), 30_000, "no answer within 30 s")
    .catch((e) => [`not read: ${firstLine(e)}`]);
  console.log(`FAILED STEP "${s.name}" (areas/${s.area}.mjs) after ${seconds}`);
  console.log(`  the step's last screenshot: ${stepShot ?? "none"}; the window at the failure: ${now}`);
  console.log(`  the page's console errors: ${errors === null ? "not kept by this page" : errors.length === 0 ? "none" : `\n    ${errors.join("\n    ")}`}`);
  return !hung;
}

async function run() {
  const steps = plan().filter(willRun);
  const runStarted = Date.now();
  for (const window of [...new Set(steps.map((s) => s.window))].sort((a, b) => a - b)) {
    const mine = steps.filter((s) => s.window === window);
    // The host's file dialogs answer from this list, read when the window opens, in the order the steps ask.
    answerDialogs(mine.flatMap((s) => (typeof s.answers === "function" ? s.answers() : s.answers)), window === 1);
    const driver = await openWindow(mine.some((s) => s.endsProgram));
    try {
      for (const [i, s] of mine.entries()) {
        const names = (from) => mine.slice(from).map((t) => `"${t.name}"`).join(", ");
        if ((Date.now() - runStarted) / 1000 > RUN_BUDGET_S) {
          check(`steps not run: the run spent its ${RUN_BUDGET_S} s budget before ${names(i)}`, false);
          return;
        }
        if (!(await runStep(s, driver))) {
          if (i + 1 < mine.length) check(`steps not run in window ${window} after "${s.name}" hung: ${names(i + 1)}`, false);
          break;
        }
      }
    } finally {
      await within(closeWindow(driver), 30_000, "").catch(() => {});
      windowClosed();
    }
  }
  console.log(`INFO ${steps.length} steps in ${((Date.now() - runStarted) / 1000).toFixed(0)} s`);
}

run()
  .catch((e) => check("end-to-end run", false, String(e?.stack ?? e)))
  .finally(() => {
    const failed = results.filter((r) => !r).length;
    for (const line of failedLines) console.log(`AGAIN ${line}`);
    console.log(`${results.length - failed} passed, ${failed} failed`);
    process.exit(failed === 0 && results.length > 0 ? 0 : 1);
  });
