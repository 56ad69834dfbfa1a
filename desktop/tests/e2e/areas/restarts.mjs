// Restarts: the same profile in a second program (spots, settings, training and a saved solve still there), and
// a third start with dialog answers of its own (solves saved and reopened, a spot file, a turn solved exactly, a
// MonkerSolver turn save, figures with 200 saved spots).
import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { cpus } from "node:os";
import { dirname } from "node:path";
import { button, By, byLabel, check, choose, damagedSolve, FIGURES, fileMenuItem, files, inPage, iterationsOf, Key, largeSolve, monkerWriter, openExampleSetup, openSetup, pageFolder, pasteInto, reloadPage, savedSolve, screenshot, smallRanges, solveExampleToFirstFigures, statusLog, statusText, step, trailSteps, transferBarFaults, transferBarTexts, typeInto, waitStatus, watchTransferBar, webProcessRss } from "../harness.mjs";

// The third start's files.
const solvedSolve = `${files}/solved.plosolve`;
const keepSolve = `${files}/keep.plosolve`;
const spotFile = `${files}/BTN-vs-BB.plospot`;

/** The save or open bar's text, "" when none is on screen. */
const transferText = (driver) =>
  driver.executeScript("return (document.querySelector('main:not([hidden]) .transfer-bar .transfer-text')?.textContent ?? '')");
/** The root's actions and their frequencies as the action panel shows them. */
const readActionFigures = () => [...document.querySelectorAll("main:not([hidden]) .action-panel .action")]
  .map((b) => b.querySelector(".action-label").textContent + " " + (b.querySelector(".action-freq")?.textContent ?? "")).join(" | ");
const actionFigures = (driver) => inPage(driver, readActionFigures);
/**
 * The root's figures read afresh: into the first action and back, so the node on screen is asked for again. The
 * action's figures stay on screen until the root's answer comes, so they are read only once a node request begun
 * after the step back has been answered, in the same in-page step that sees it.
 */
async function freshRootFigures(driver) {
  await driver.findElement(By.css("main:not([hidden]) .actions .action")).click();
  await driver.wait(async () => (await trailSteps(driver)).length === 1, 60_000).catch(() => {});
  const back = await driver.executeScript("document.activeElement?.blur(); return performance.now()");
  await driver.actions().sendKeys(Key.BACK_SPACE).perform();
  return driver.wait(() => inPage(driver, `(back) => {
    const answered = quorvantaTest.viewLog.some((v) => v.at >= back);
    return answered && document.querySelectorAll(".trail .trail-step").length === 0 ? (${readActionFigures})() : "";
  }`, back), 60_000).catch(() => "");
}
/**
 * A part file name of the desktop program's own (the target's name, 8 random hex digits, 8 hex digits of the
 * keyed FNV-1a tag of what precedes them), as a save killed with the program leaves it.
 */
function partFileName(target, nonce) {
  const signed = `${target}.${nonce}`;
  let h = 0xcbf29ce484222325n;
  for (const b of Buffer.from(`quorvanta part file\n${signed}`, "utf8")) h = ((h ^ BigInt(b)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return `${signed}${((h ^ (h >> 32n)) & 0xffffffffn).toString(16).padStart(8, "0")}.part`;
}
// A folder no save of the run writes to, so only the start's sweep can empty it.
const killedFolder = `${dirname(files)}/killed-saves`;
const killedPart = `${killedFolder}/${partFileName("big.plosolve", "0badcafe")}`;
const foreignPart = `${killedFolder}/big.plosolve.0123456789abcdef.part`;
const partNote = () => `${process.env.XDG_DATA_HOME}/quorvanta/unfinished-saves/${partFileName("big.plosolve", "0badcafe")}`;
const lexists = (path) => { try { lstatSync(path); return true; } catch { return false; } };

const fileNote = (driver) => driver.executeScript("return (document.querySelector('main:not([hidden]) .file-note')?.textContent ?? '')");

export default [
  // What a save killed with the program leaves: its part file, and the note of its folder the program keeps.
  step("a killed save's part file, before a restart", async () => {
    rmSync(killedFolder, { recursive: true, force: true });
    mkdirSync(killedFolder, { recursive: true });
    writeFileSync(killedPart, "half a solve");
    writeFileSync(foreignPart, "another program's");
    mkdirSync(dirname(partNote()), { recursive: true });
    rmSync(partNote(), { force: true });
    symlinkSync(killedFolder, partNote());
    check("a killed save's part file and its note are there", existsSync(killedPart) && lexists(partNote()));
  }),

  step("a killed save's part file, after a restart", async ({ driver }) => {
    await driver.wait(async () => !existsSync(killedPart) && !lexists(partNote()), 20_000).catch(() => {});
    check("the next start removes a killed save's part file and its note", !existsSync(killedPart) && !lexists(partNote()),
      readdirSync(killedFolder).join(", "));
    check("and leaves another program's file of the same shape", readFileSync(foreignPart, "utf8") === "another program's");
    rmSync(killedFolder, { recursive: true, force: true });
  }, { window: 2 }),

  step("saved spots after a restart", async ({ driver }) => {
    await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
    await driver.findElement(button("Postflop")).click();
    await driver.wait(async () => (await driver.findElements(By.css(".start-saved button"))).length > 0, 10_000).catch(() => {});
    const listed = await driver.executeScript("return [...document.querySelectorAll('.start-saved button')].map((b) => b.textContent)");
    // Each saved spot is a card (its name, board, pot and stacks) with its "Edit first" beside it.
    check("a saved spot is listed on the start screen after a restart",
      listed.length === 2 && listed[0].startsWith("BTN vs BB 3-bet") && listed[0].includes("pot 22.5") && listed[1] === "Edit first",
      listed.join("|"));
    await screenshot(driver, "saved-spots-start");
    const setup = await openSetup(driver);
    const names = await driver.executeScript("return [...document.querySelectorAll('#saved-open option')].map((o) => o.textContent)");
    check("a saved spot is listed in the setup after a restart", names.join("|") === "Open a saved spot (1)…|BTN vs BB 3-bet", names.join("|"));
    await setup.findElement(byLabel("Close setup")).click();
  }, { window: 2 }),

  step("settings that last, after a restart", async ({ driver }) => {
    await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
    await driver.findElement(button("Postflop")).click();
    await driver.wait(async () => (await driver.findElements(By.xpath("//h1[normalize-space(.)='Solve a pot-limit Omaha spot']"))).length > 0, 10_000);
    check("a restart with a stored draft solves nothing", (await statusText(driver)) === "No spot solved yet");
    const setup = await openSetup(driver);
    const board = await setup.findElement(By.id("setup-board-text")).getAttribute("value");
    check("the draft survives a restart", board === "QsJd8h7h", board);
    const yours = await driver.executeScript(
      "return [...document.querySelectorAll('#setup-size-presets optgroup[label=Yours] option')].map((o) => o.textContent)");
    check("own presets survive a restart", yours.join(",") === "Mine", yours.join(","));
    check("the thread setting survives a restart", (await setup.findElement(By.id("setup-threads-select")).getAttribute("value")) === "3");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.findElement(button("Solve my last spot")).click();
    await waitStatus(driver, /^Solving/, 180_000);
    const unit = await driver.findElement(button("% of pot")).getAttribute("aria-pressed");
    check("the EV unit survives a restart", unit === "true", unit);
    const threads = await driver.findElement(By.xpath("//div[@class='fact'][dt[starts-with(normalize-space(.), 'Solver threads')]]/dd")).getText();
    check("the engine runs the stored thread count", threads === "3", threads);
    await screenshot(driver, "after-restart");
  }, { window: 2 }),

  step("training after a restart", async ({ driver }) => {
    await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
    await driver.findElement(button("Postflop")).click();
    await driver.findElement(button("Train")).click();
    await driver.findElement(button("Progress")).click();
    const tally = await driver.findElement(By.css(".train-progress")).getText();
    check("the training session is still there after a restart", /^1 session/.test(tally), tally.slice(0, 80));
    await driver.findElement(button("Study")).click();
  }, { window: 2 }),

  step("saved solves after a restart", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    const iterations = Number(readFileSync(`${files}/iterations.txt`, "utf8"));
    const openStarted = Date.now();
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    await waitStatus(driver, /^(Stopped|Solved) /, 300_000);
    console.log(`INFO opening that saved solve in a fresh run: ${Date.now() - openStarted} ms, web process RSS ${webProcessRss().map((k) => `${Math.round(k / 1024)} MiB`).join(", ")}`);
    const status = await statusText(driver);
    check("a saved solve opens at its iteration count", iterationsOf(status) === iterations, `${status} / ${iterations}`);
    const keep = await driver.findElements(button("Keep solving"));
    check("a solve saved for study cannot be solved on",
      keep.length > 0 && !(await keep[0].isEnabled()) && (await keep[0].getAttribute("title")).length > 0);
    await screenshot(driver, "saved-solve-opened");
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    const error = await driver.wait(async () => (await driver.findElements(By.css(".step-error")))[0], 20_000);
    check("a damaged saved solve says so", (await error.getText()) === "damaged.plosolve: the saved solve is damaged.", await error.getText());
    check("and the solve on screen stays", iterationsOf(await statusText(driver)) === iterations, await statusText(driver));
  }, { window: 2, answers: [savedSolve, damagedSolve] }),

  step("saved work in a third run: a solved solve reopened", async ({ driver }) => {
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
  }, { window: 3, answers: [solvedSolve, solvedSolve] }),

  step("saved work in a third run: a large save with progress, cancelled, then saved and opened", async ({ driver }) => {
    await driver.wait(async () => (await driver.findElements(button("Postflop"))).length > 0, 20_000);
    await driver.findElement(button("Postflop")).click();
    await solveExampleToFirstFigures(driver);
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 60_000);
    const before = await statusText(driver);
    await driver.wait(async () => (await actionFigures(driver)) !== "", 60_000).catch(() => {});
    const figures = await freshRootFigures(driver);
    const rssBefore = webProcessRss();

    // A cancelled save leaves the old file byte for byte and the solve on screen.
    const old = Buffer.from("an older file under the same name");
    writeFileSync(largeSolve, old);
    await fileMenuItem(driver, "Save to keep solving");
    // The bar's text and its Cancel in one in-page step, as soon as it is there (a user's click, without the
    // driver's round trips, which could outlast the save).
    const shown = await driver.wait(() => driver.executeScript(`
      const bar = document.querySelector("main:not([hidden]) .transfer-bar");
      const cancel = bar && [...bar.querySelectorAll("button")].find((b) => b.textContent === "Cancel");
      if (!cancel) return "";
      const label = bar.querySelector(".transfer-text");
      // An indeterminate bar is drawn anew every frame: without a GPU that took two cores from the engine.
      const still = bar.querySelector("progress").hasAttribute("value") && (label.textContent.includes(" % (") || label.classList.contains("busy"));
      const text = label.textContent;
      cancel.click();
      return text + (still ? "" : " (an indeterminate bar)");`), 20_000).catch(() => "");
    check("a save shows what it is doing from the first moment, beside a bar that stands still until it moves",
      shown.startsWith("Saving large.plosolve…") && !shown.endsWith("(an indeterminate bar)"), shown);
    await driver.wait(async () => (await fileNote(driver)) !== "", 120_000).catch(() => {});
    check("a cancelled save says so", (await fileNote(driver)) === "The save was cancelled. large.plosolve is as it was.", await fileNote(driver));
    check("and leaves the old file whole", readFileSync(largeSolve).equals(old) &&
      !readdirSync(files).some((name) => name.startsWith("large.plosolve.") && name.endsWith(".part")));
    check("and the solve on screen as it was", (await statusText(driver)) === before, `${await statusText(driver)} / ${before}`);

    // Saved whole, with its progress in per cent as it streams. Every text of the bar is noted in the page (a
    // driver's round trip may outlast a state).
    await watchTransferBar(driver);
    const started = Date.now();
    const cancelledNote = await fileNote(driver);
    await fileMenuItem(driver, "Save to keep solving");
    let percent = "";
    // The cancelled save's line stands until the new save has its path: only another line is this save's.
    await driver.wait(async () => {
      const text = await transferText(driver);
      if (percent === "" && / \d+ % \(/.test(text)) {
        percent = text;
        await screenshot(driver, "save-progress");
      }
      const note = await fileNote(driver);
      return note !== "" && note !== cancelledNote;
    }, 300_000).catch(() => {});
    await driver.wait(async () => (await transferText(driver)) === "", 10_000).catch(() => {});
    const barTexts = await transferBarTexts(driver);
    const saveFaults = transferBarFaults(barTexts);
    check("a save's bar carries an amount from its first text on, its per cent never goes back, and it ends at 100 % before it goes",
      barTexts.some((t) => t.startsWith("Saving large.plosolve… ")) && saveFaults.length === 0,
      `${saveFaults.join("; ")} in ${JSON.stringify(barTexts.length > 12 ? [...barTexts.slice(0, 6), "…", ...barTexts.slice(-6)] : barTexts)}`);
    const saveMs = Date.now() - started;
    check("a finished save says so", (await fileNote(driver)) === "Saved large.plosolve.", await fileNote(driver));
    const bytes = readFileSync(largeSolve);
    const header = JSON.parse(bytes.subarray(12, 12 + bytes.readUInt32LE(8)).toString("utf8"));
    check("the saved file holds the solve at its count", header.compact === false && header.iteration === iterationsOf(before) && bytes.length > 100e6,
      `${header.compact} ${header.iteration} ${bytes.length} / ${before}`);
    console.log(`INFO "Save to keep solving" of the example: ${bytes.length} bytes in ${saveMs} ms (progress seen: "${percent}")`);
    // The root as the solve on screen shows it once saved (a view read right after Stop may still be settling).
    const saved = await freshRootFigures(driver);

    // Opened again: the same figures at the same count.
    const openStarted = Date.now();
    await watchTransferBar(driver);
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    let opening = "";
    await driver.wait(async () => {
      const text = await transferText(driver);
      if (text !== "") opening = text;
      return opening !== "" && text === "" && /^(Stopped|Solved) /.test(await statusText(driver));
    }, 300_000).catch(() => {});
    await waitStatus(driver, /^(Stopped|Solved) /, 120_000);
    const openMs = Date.now() - openStarted;
    check("an open shows its progress", /^(Reading|Opening) large\.plosolve/.test(opening), opening);
    const openTexts = await transferBarTexts(driver);
    const openFaults = transferBarFaults(openTexts);
    check("each of an open's steps (its header, its body, the engine's read) shows an amount throughout, only grows, and ends at 100 % before its bar goes",
      openTexts.some((t) => t.startsWith("Opening large.plosolve in the solver… ")) && openFaults.length === 0,
      `${openFaults.join("; ")} in ${JSON.stringify(openTexts.length > 12 ? [...openTexts.slice(0, 6), "…", ...openTexts.slice(-6)] : openTexts)}`);
    await driver.wait(async () => (await actionFigures(driver)) !== "", 60_000).catch(() => {});
    const reopened = await freshRootFigures(driver);
    check("the opened solve shows the same figures at the same count",
      iterationsOf(await statusText(driver)) === iterationsOf(before) && saved !== "" && reopened === saved,
      `${await statusText(driver)}: ${reopened} / ${before}: ${saved} (right after Stop: ${figures})`);
    const rssAfter = webProcessRss();
    console.log(`INFO opening it: ${openMs} ms; web process RSS before ${rssBefore.map((k) => `${Math.round(k / 1024)} MiB`).join(", ")}, after ${rssAfter.map((k) => `${Math.round(k / 1024)} MiB`).join(", ")}`);
    await screenshot(driver, "large-solve-reopened");
  }, { window: 3, answers: [largeSolve, largeSolve, largeSolve] }),

  step("saved work in a third run", async ({ driver }) => {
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
    await watchTransferBar(driver);
    await fileMenuItem(driver, "Save to keep solving");
    await driver.wait(async () => existsSync(keepSolve) && statSync(keepSolve).size > 12, 120_000);
    // A save of a few megabytes can end between two of the bar's looks at its progress: it still ends at its end.
    await driver.wait(async () => (await fileNote(driver)) !== "" && (await transferText(driver)) === "", 20_000).catch(() => {});
    const smallTexts = await transferBarTexts(driver);
    const smallFaults = transferBarFaults(smallTexts);
    check("a small save's bar shows an amount throughout and ends at 100 % before it goes",
      smallTexts.some((t) => t.startsWith("Saving keep.plosolve… ")) && smallFaults.length === 0,
      `${smallFaults.join("; ")} in ${JSON.stringify(smallTexts)}`);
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
  }, { window: 3, answers: [keepSolve, keepSolve, spotFile] }),

  step("saved work in a third run: a MonkerSolver turn save", async ({ driver }) => {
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
  }, { window: 3 }),

  step("saved work in a third run: figures with 200 saved spots", async ({ driver }) => {
    // Figures only (INFO lines), never a pass or fail on speed: the machine is shared.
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
    const shown = await until(async () => (await driver.findElements(By.css(".start-saved .spot-card"))).length === 8, 60_000);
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
    const filledBoxes = () => driver.executeScript(`return [0, 1].map((i) => document.getElementById("setup-range-" + i).value.replaceAll("\\u200b", "").trim().length)`);
    const loadStarted = Date.now();
    await driver.findElement(By.css("#setup-ranges input[type=file][multiple]")).sendKeys(samples.join("\n"));
    await until(async () => { const n = await filledBoxes(); return n[0] > 0 && n[1] > 0; }, 60_000).catch(() => {});
    const boxes = await filledBoxes();
    console.log(`INFO "Load both files…" of the two example files: ${Date.now() - loadStarted} ms to both range boxes filled (${machine()})`);
    check("Load both files fills each box with the file named after its player", boxes.join() === sizes.join(), `${boxes} / ${sizes}`);
    await driver.executeScript("document.getElementById('setup-ranges').scrollIntoView()");
    await screenshot(driver, "load-both-files");
    await setup.findElement(byLabel("Close setup")).click();
  }, { window: 3 }),
];
