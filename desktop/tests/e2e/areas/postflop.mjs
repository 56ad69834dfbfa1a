// The Postflop workspace: the example solved at the first start, the worker path, the modes, a river spot set
// up and studied, settings that last, and a long solve run by name.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { button, By, byLabel, check, choose, clipboardText, countOf, CRASH_TEXT, dialogNamed, directRate, engine, enginePids, FIGURES, inPage, iterationsOf, Key, loadStretch, openExampleSetup, openSetup, pageFolder, pane, pasteInto, postflopFit, postflopFits, postflopFitSeen, reloadPage, screenshot, setupError, setupOpen, smallRanges, statusAt, statusLog, statusText, step, textOf, texts, trailSteps, typeInto, waitStatus, watchPostflopFit, webProcessRss } from "../harness.mjs";

export default [
  step("first-start example solve", async ({ driver }) => {
    // Nothing is stored in the fresh profile, so the hidden Postflop pane
    // built and began solving the example when the program started.
    await driver.findElement(button("Postflop")).click();
    const figures = /^Solving [<0-9.]+% exploitable (at [0-9,]+ iterations? )?[0-9,]+ iterations/;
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
    const stopped = iterationsOf(await statusText(driver)) || undefined;
    await driver.sleep(1500);
    const later = iterationsOf(await statusText(driver)) || undefined;
    check("Stop gives Stopped and the count stays", stopped !== undefined && stopped === later, `${stopped} then ${later}`);
    check("no Stop button once stopped", (await driver.findElements(button("Stop"))).length === 0);
    await screenshot(driver, "stopped");

    // A lost engine shows at the worker's next request, so kill it while a
    // solve runs: the page starts again with nothing stored and solves the example.
    if (!engine) return check("the engine's path is given", false);
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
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
  }),

  step("a Stop cut short by the engine's end", async ({ driver }) => {
    // The engine is held (SIGSTOP) so that the worker, inside its request, cannot hear the Stop; it is then killed,
    // so that no last record of that solve ever comes. The next solve must be a solve like any other.
    if (!engine) return check("the engine's path is given", false);
    await driver.findElement(button("Postflop")).click();
    await reloadPage(driver, null);
    await waitStatus(driver, /^Solving .*\b[1-9][0-9,]* iterations? ·/, 180_000);
    const before = enginePids();
    for (const pid of before) process.kill(pid, "SIGSTOP");
    await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^Stopping/, 10_000);
    for (const pid of before) process.kill(pid, "SIGKILL");
    await driver.wait(async () => (await setupError(driver)) === CRASH_TEXT, 60_000);
    await driver.wait(async () => enginePids().some((p) => !before.includes(p)), 60_000).catch(() => {});
    const recovered = await statusText(driver);
    check("the recovered page says nothing of the Stop", !recovered.startsWith("Stopping"), recovered);
    await screenshot(driver, "stop-recovered");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "stop-recovered-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });

    const from = await driver.executeScript("return quorvantaTest.statusLog.length");
    const setup = await openSetup(driver);
    await driver.wait(async () => setup.findElement(button("Solve this spot")).isEnabled(), 60_000);
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^Solving .*\b[1-9][0-9,]* iterations? ·/, 180_000);
    await screenshot(driver, "solving-after-recovery");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "solving-after-recovery-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    const solving = await driver.executeScript("return quorvantaTest.statusLog.slice(arguments[0]).map((e) => e.text)", from);
    check("the next solve reads Solving, never Stopping, before its own Stop", solving.length > 0 && !solving.some((t) => t.startsWith("Stopping")),
      solving.slice(0, 6).join(" | "));
    // The example may have met its target meanwhile; a Stop of a running solve is heard, and its end is Stopped.
    const stop = await driver.findElements(button("Stop"));
    if (stop.length > 0) await stop[0].click().catch(() => {});
    await waitStatus(driver, /^(Stopped|Solved|Finished)/, 120_000);
  }),

  step("the worker path", async ({ driver }) => {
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
  }),

  step("modes", async ({ driver }) => {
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
  }),

  step("postflop workspace", async ({ driver }) => {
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
    // A long paste reaches the count once the box has settled.
    const rangeCounts = () => texts(driver, "[role='dialog'][aria-label='Spot setup'] .range-count").then((t) => t.join(" | "));
    await driver.wait(async () => (await rangeCounts()) === "1,000 hands | 1,000 hands", 10_000).catch(() => {});
    check("the range boxes count the pasted ranges", (await rangeCounts()) === "1,000 hands | 1,000 hands", await rangeCounts());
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
    const hands = await driver.findElement(By.xpath("//div[@class='fact'][dt[starts-with(normalize-space(.), 'Hands')]]/dd")).getText();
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
    // The lists narrow once the filter has been read.
    let aces = whole;
    await driver.wait(async () => (aces = await heads()).every((c, i) => c.combos !== whole[i]?.combos), 10_000).catch(() => {});
    const twoAces = (t) => (t.match(/A/g) ?? []).length >= 2;
    check("typing AA narrows every column to hands with two aces",
      aces.every((c, i) => (c.titles.length > 0 ? c.titles.every(twoAces) : c.empty === "No hands match the filter") && c.combos !== whole[i].combos),
      aces.map((c) => `${c.frequency} ${c.combos} ${c.titles.slice(0, 2).join(" ")}`).join(" | "));
    await screenshot(driver, "hands-aa");
    await typeInto(driver, box, "(AA");
    const combos = (lists) => JSON.stringify(lists.map((c) => c.combos));
    let keptLists = [];
    await driver.wait(async () => (await countOf(driver, ".filter-error")) > 0 && combos(keptLists = await heads()) === combos(whole), 10_000).catch(() => {});
    const bracketText = await textOf(driver, ".filter-error");
    check("(AA shows the bracket message and the lists stay whole",
      bracketText.startsWith("A bracket is not closed") && (await box.getAttribute("aria-invalid")) === "true" &&
      combos(keptLists) === combos(whole), bracketText);
    await screenshot(driver, "hands-bad-filter");
    await box.sendKeys(Key.ESCAPE);

    // xclip stays behind to serve the selection: it must not hold our pipes open.
    execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: "", stdio: ["pipe", "ignore", "ignore"] });
    await driver.findElement(By.css(".hand-column .copy")).click();
    const copied = await clipboardText(driver);
    const entries = copied === "" ? [] : copied.split(",");
    check("a column's copy button puts its range text on the clipboard",
      entries.length > 0 && entries.every((e) => /^([2-9TJQKA][cdhs]){4}@\d+$/.test(e)), copied.slice(0, 60));
    const pasteSetup = await openSetup(driver);
    const own = await driver.executeScript("return document.getElementById('setup-range-0').value");
    await pasteInto(driver, "setup-range-0", copied);
    // A long range is read back a moment after the edit, not on every keystroke: wait for its count.
    const wanted = `${entries.length.toLocaleString("en-US")} hands`;
    const countNow = () => inPage(driver, (setup) => (setup.querySelector(".range-count")?.innerText ?? "").trim(), pasteSetup);
    await driver.wait(async () => (await countNow()) === wanted, 10_000).catch(() => {});
    const counted = await countNow();
    check("that text pasted into setup counts the same hands", counted === wanted,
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

    // Clicks while the example solves: Check at the root, then back, timed in the page from the click to the node's
    // answer and to the next frame after it. A pause of its own before each click lands it anywhere in a request.
    const clicks = [];
    for (let i = 0; i < 6; i++) {
      const timing = await driver.executeAsyncScript(`
        const [forward, pause, done] = arguments;
        setTimeout(() => {
          const pane = document.querySelector("main[aria-label='Postflop']");
          const status = pane.querySelector(".solve-status")?.textContent ?? "";
          const check = [...pane.querySelectorAll("button.action")].find((b) => b.querySelector("span")?.textContent === "Check" && !b.disabled);
          const crumbs = [...pane.querySelectorAll(".trail button")];
          const target = forward ? check : crumbs[0];
          if (!target) return done(null);
          const clicked = performance.now();
          target.click();
          const wait = () => {
            const v = quorvantaTest.viewLog.find((v) => v.at >= clicked);
            if (!v) return setTimeout(wait, 2);
            requestAnimationFrame(() => requestAnimationFrame(() =>
              done({ asked: Math.round(v.at - clicked), read: Math.round(v.at + v.ms - clicked), onScreen: Math.round(performance.now() - clicked), solving: status.startsWith("Solving") })));
          };
          wait();
        }, pause);`, i % 2 === 0, Math.floor(Math.random() * 300));
      clicks.push(timing);
    }
    console.log(`INFO heads-up example, a click while solving (ms after it: node asked / read / on screen): ${clicks.map((c) => (c ? `${c.asked}/${c.read}/${c.onScreen}${c.solving ? "" : " (not solving)"}` : "no target")).join(", ")}`);

    // A turn chance node: only dealable cards, and a random card.
    await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
    for (const [i, who] of ["OOP", "IP"].entries()) {
      // The decision's heading may show before its node's view has come: click Check once it can be pressed.
      await driver.wait(async () => inPage(driver, (who) =>
        [...document.querySelectorAll(".decision h3")].some((h) => h.textContent.trim() === `${who} to act`) &&
        [...document.querySelectorAll("button.action")].some((b) => b.querySelector("span")?.textContent === "Check" && !b.disabled), who), 10_000);
      await driver.findElement(By.xpath("//button[@class='action'][span[.='Check']]")).click();
      await driver.wait(async () => (await trailSteps(driver)).length === i + 1, 10_000);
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
  }),

  step("long solve", async ({ driver }) => {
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
  }, { onlyByName: true }),

  step("settings that last", async ({ driver }) => {
    // Nothing stored but the settings: the example solves at this start.
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
    await waitStatus(driver, new RegExp(FIGURES), 180_000);
    await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
    await driver.findElement(button("% of pot")).click();
    const ev = await driver.findElement(By.xpath("//div[@class='fact'][dt[starts-with(normalize-space(.), 'OOP EV')]]/dd")).getText();
    check("EVs follow the unit", /^\u2212?[0-9.,]+% of pot · \u2212?[0-9.,]+ bb\/100$/.test(ev), ev);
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
  }),

  step("measure an abstracted flop, then stop it", async ({ driver }) => {
    // A flop of 600 hands a side: its measure takes seconds, long enough to watch and to stop.
    await driver.findElement(button("Postflop")).click();
    const setup = await openSetup(driver);
    const before = await driver.executeScript(
      "return [0, 1].map((p) => document.getElementById('setup-range-' + p).value).concat(document.getElementById('setup-board-text').value)");
    const cut = (text) => text.split(",").filter((h) => !/Qs|8d|3c/.test(h.slice(0, 8))).slice(0, 600).join(",");
    await pasteInto(driver, "setup-range-0", cut(before[0]));
    await pasteInto(driver, "setup-range-1", cut(before[1]));
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "Qs8d3c");
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^Solving/, 120_000);
    await driver.sleep(3_000);
    await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
    await driver.findElement(button("Measure")).click();
    const progress = /^Measuring .*every run-out, this takes minutes… ([0-9]+) of 49 turn cards/;
    await waitStatus(driver, progress, 120_000);
    const first = Number((await statusText(driver)).match(progress)[1]);
    await driver.wait(async () => Number((await statusText(driver)).match(progress)?.[1] ?? -1) > first, 120_000).catch(() => {});
    const shown = await statusText(driver);
    check("Measure shows the turn cards it has walked, and goes on", Number(shown.match(progress)?.[1] ?? -1) > first, shown);
    await screenshot(driver, "measuring");
    // The bar in the smallest window, where the buttons beside a measure leave the status about 200 px.
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await driver.wait(() => inPage(driver, () => innerWidth <= 1024), 10_000).catch(() => undefined);
    console.log(`INFO at 1024 while measuring: ${JSON.stringify(await postflopFit(driver))}`);
    await screenshot(driver, "measuring-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    // Stop is pressed in the page in the same step that sees the measure still going: the status bar is drawn
    // anew with every turn card, and a driver's find-then-click could land after the measure's end.
    // Timed in the page, from the press to the status that follows the measure: the driver's polling under load
    // is not the program's time.
    const stopped = await driver.executeScript(`
      const status = document.querySelector("main:not([hidden]) .status-word")?.textContent ?? "";
      const stop = [...document.querySelectorAll("main:not([hidden]) button")].find((b) => b.textContent.trim() === "Stop");
      if (status !== "Measuring" || !stop) return status;
      window.e2eStopPressed = performance.timeOrigin + performance.now();
      stop.click();
      return "pressed";`);
    check("Stop is offered while the measure goes on", stopped === "pressed", stopped);
    // The status log is written a frame or more after the bar on a busy machine: read it once it holds the end.
    await driver.wait(async () => !(await statusText(driver)).startsWith("Measuring") && await driver.executeScript(
      `return quorvantaTest.statusLog.some((e) => e.at >= window.e2eStopPressed && !e.text.startsWith("Measuring"))`), 30_000).catch(() => {});
    const took = Math.round(await driver.executeScript(`
      const after = quorvantaTest.statusLog.find((e) => e.at >= window.e2eStopPressed && !e.text.startsWith("Measuring"));
      return after ? after.at - window.e2eStopPressed : -1;`));
    console.log(`INFO Stop pressed to the measure ended: ${took} ms; status ${await statusText(driver)}`);
    // The time is the behaviour here: a second is many times the quiet figure, and a busy machine's share of it
    // stretches with the load as the waits do.
    check("Stop ends the measure within a second", took >= 0 && took < 1_000 * loadStretch(), `${took} ms`);
    const measure = await driver.findElement(button("Measure"));
    check("Measure can be pressed again", await measure.isEnabled());
    check("no Stop button once the measure ended", (await driver.findElements(button("Stop"))).length === 0);
    await screenshot(driver, "measure-stopped");
    const again = await openSetup(driver);
    await typeInto(driver, await again.findElement(By.id("setup-board-text")), before[2]);
    await pasteInto(driver, "setup-range-0", before[0]);
    await pasteInto(driver, "setup-range-1", before[1]);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  }),

  step("stop during a long iteration", async ({ driver }) => {
    // An exact turn of 60,000 hands a side (about 1 GB): one iteration takes a second or two quiet, more under
    // load. An iteration cannot end early without changing the solve, so Stop waits for it; the status bar must
    // say so at once, and how far the iteration is.
    await driver.findElement(button("Postflop")).click();
    const setup = await openSetup(driver);
    const before = await driver.executeScript(
      "return [0, 1].map((p) => document.getElementById('setup-range-' + p).value).concat(document.getElementById('setup-board-text').value)");
    const live = [..."AKQJT98765432"].flatMap((r) => [..."shdc"].map((s) => r + s)).filter((c) => !["Qs", "8d", "3c", "2h"].includes(c));
    const hands = [];
    for (let a = 0; a < live.length && hands.length < 60_000; a++)
      for (let b = a + 1; b < live.length && hands.length < 60_000; b++)
        for (let c = b + 1; c < live.length && hands.length < 60_000; c++)
          for (let d = c + 1; d < live.length && hands.length < 60_000; d++) hands.push(live[a] + live[b] + live[c] + live[d]);
    await pasteInto(driver, "setup-range-0", hands.join(","));
    await pasteInto(driver, "setup-range-1", hands.join(","));
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "Qs8d3c2h");
    await driver.wait(async () => (await setup.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 60_000);
    console.log(`INFO setup before Solve: ${await setup.findElement(By.css(".memory-line")).getText()}`);
    // The memory line of a spot this large, at both window sizes.
    await screenshot(driver, "long-iteration-setup-1440");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "long-iteration-setup-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    const logFrom = await driver.executeScript("return quorvantaTest.statusLog.length");
    await setup.findElement(button("Solve this spot")).click();
    // The first iteration, as the bar shows it while the worker waits for the engine: a screenshot once it says
    // how far the iteration is.
    await driver.wait(async () => /^Solving iteration 1: [1-9]/.test(await statusText(driver)), 300_000).catch(() => {});
    await screenshot(driver, "long-first-iteration-1440");
    await waitStatus(driver, /^Solving .*\b[1-9][0-9,]* iterations? ·/, 300_000);
    await driver.wait(async () => driver.executeScript(
      "return quorvantaTest.statusLog.slice(arguments[0]).some((e) => /[1-9][0-9,]* iterations? ·/.test(e.text))", logFrom), 60_000).catch(() => {});
    const first = await driver.executeScript(`
      const log = quorvantaTest.statusLog.slice(arguments[0]);
      const from = log.findIndex((e) => e.text.startsWith("Solving"));
      const to = log.findIndex((e) => /[1-9][0-9,]* iterations? ·/.test(e.text));
      return from < 0 || to < 0 ? [] : log.slice(from, to + 1).map((e) => ({ text: e.text, at: e.at }));`, logFrom);
    const noted = first.map((e) => e.text.match(/^Solving iteration 1: ([0-9]+) %/)).filter((m) => m).map((m) => Number(m[1]));
    const times = new Set(first.filter((e) => /^Solving iteration 1\b/.test(e.text)).map((e) => e.text.match(/ ([0-9.]+) s\b/)?.[1]));
    const firstStill = first.reduce((most, e, i, all) => (i > 0 && e.at - all[i - 1].at > most.ms ? { ms: e.at - all[i - 1].at, text: all[i - 1].text } : most),
      { ms: 0, text: "" });
    console.log(`INFO first iteration: ${first.length} texts, per cents ${noted.join(",")}, ${times.size} times; ` +
      `longest still text from Solving to its first count: ${Math.round(firstStill.ms)} ms ("${firstStill.text}"); ${first.slice(0, 4).map((e) => e.text).join(" | ")}`);
    check("while the first iteration runs the bar says so, with a per cent that never goes back",
      noted.length >= 2 && noted.every((v, i) => i === 0 || v >= noted[i - 1]), first.slice(0, 6).map((e) => e.text).join(" | "));
    check("the solving time moves during the first iteration", times.size >= 2, [...times].join(", "));
    check("a figure's stand-in is never run into the word", first.every((e) => !/^Solving measuring/.test(e.text)),
      first.slice(0, 3).map((e) => e.text).join(" | "));
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await driver.wait(() => inPage(driver, () => innerWidth <= 1024), 10_000);
    await driver.wait(async () => /^Solving iteration [0-9,]+: [1-9]/.test(await statusText(driver)), 120_000).catch(() => {});
    await screenshot(driver, "long-iteration-1024");
    // The EVs in the longer of their units, and every state the bar draws from the Stop to its end noted as laid
    // out: in the smallest window the stopping text must leave the exploitability whole, and each EV one line.
    const unitWas = await driver.findElement(button("% of pot")).getAttribute("aria-pressed");
    await driver.findElement(button("% of pot")).click();
    await watchPostflopFit(driver, /^(Stopping|Measuring the solve)/);
    // Pressed in the page a moment after an iteration's count shows, so the next iteration is under way: a press
    // between two requests stops at once, with nothing to wait for.
    await driver.manage().setTimeouts({ script: 600_000 });
    const pressed = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const count = () => Number((quorvantaTest.statusLog.at(-1)?.text.match(/([0-9,]+) iterations? ·/)?.[1] ?? "0").replace(/,/g, ""));
      const from = count();
      const started = performance.now();
      const tick = () => {
        if (count() > from)
          return setTimeout(() => {
            const stop = [...document.querySelectorAll("main:not([hidden]) button")].find((b) => b.textContent.trim() === "Stop");
            if (!stop) return done("no Stop button");
            window.e2eStopPressed = performance.timeOrigin + performance.now();
            stop.click();
            done("pressed");
          }, 300);
        if (performance.now() - started > 500_000) return done("no iteration ended");
        setTimeout(tick, 20);
      };
      tick();`);
    await driver.manage().setTimeouts({ script: 60_000 });
    check("Stop is pressed while an iteration runs", pressed === "pressed", pressed);
    await screenshot(driver, "stopping-1024");
    // The bar while the engine measures the stopped solve, when it gets there before the end.
    await driver.wait(async () => driver.executeScript(
      `return quorvantaTest.statusLog.some((e) => e.at >= window.e2eStopPressed && /^(Measuring the solve|Stopped|Solved|Finished)/.test(e.text));`),
    600_000).catch(() => {});
    await screenshot(driver, "measuring-after-stop-1024");
    await waitStatus(driver, /^(Stopped|Solved|Finished)/, 600_000);
    // The log is written after the bar is drawn (an effect, a frame or more later on a busy machine): wait until it
    // holds the end too.
    const logged = `quorvantaTest.statusLog.filter((e) => e.at >= window.e2eStopPressed)`;
    await driver.wait(async () => driver.executeScript(`return ${logged}.some((e) => /^(Stopped|Solved|Finished)/.test(e.text));`), 60_000)
      .catch(() => {});
    const after = await driver.executeScript(`
      return ${logged}.map((e) => ({ text: e.text, ms: Math.round(e.at - window.e2eStopPressed) }));`);
    const ended = after.findIndex((e) => /^(Stopped|Solved|Finished)/.test(e.text));
    const told = after.findIndex((e) => /^(Stopping after this iteration|Measuring the solve before it stops): [0-9]+ %/.test(e.text));
    console.log(`INFO after Stop: ${after.slice(0, 8).map((e) => `${e.ms} ms ${e.text}`).join(" | ")}`);
    check("the status bar says Stopping first, never Solving again", after.length > 0 && after[0].text.startsWith("Stopping") &&
      after.slice(0, ended).every((e) => /^(Stopping|Measuring the solve before it stops)/.test(e.text)),
      after.map((e) => e.text).slice(0, 4).join(" | "));
    // The check after the iteration runs as long as an iteration here: once the iteration is over, the bar names
    // the measure rather than the iteration.
    const lastIteration = after.slice(0, ended).findLastIndex((e) => e.text.startsWith("Stopping after this iteration"));
    const measured = after.slice(0, ended).findIndex((e) => e.text.startsWith("Measuring the solve before it stops"));
    const standing = lastIteration >= 0 ? after[ended].ms - after[lastIteration].ms : 0;
    const still = after.slice(0, ended + 1).reduce((most, e, i, all) => (i > 0 ? Math.max(most, e.ms - all[i - 1].ms) : most), 0);
    console.log(`INFO the last iteration figure came ${standing} ms before the end; measure told: ${measured >= 0}; ` +
      `longest still text from Stop to the end: ${still} ms, ${ended + 1} texts`);
    check("the measure before Stopped is named once the iteration is over", measured >= 0 || standing < 1000,
      after.map((e) => e.text).slice(0, 8).join(" | "));
    check("it says how far the iteration is before Stopped", told >= 0 && told < ended, after.map((e) => e.text).slice(0, 6).join(" | "));
    const fit = await postflopFitSeen(driver);
    console.log(`INFO at 1024 after Stop: ${fit?.count ?? 0} states noted, ${fit?.figures ?? 0} with the exploitability, ` +
      `${fit?.notes ?? 0} with the EVs' iteration; last: ${JSON.stringify(fit?.last)}`);
    check("at 1024 x 680 the stopping text leaves the exploitability and how far whole, and each EV one line",
      !!fit && fit.count > 0 && fit.figures > 0 && fit.faults.length === 0, JSON.stringify(fit?.faults.length ? fit.faults : fit?.last));
    const stoppedFit = await postflopFit(driver);
    check("at 1024 x 680 the stopped solve shows its exploitability whole and each EV on one line", postflopFits(stoppedFit) && stoppedFit.figure === true,
      JSON.stringify(stoppedFit));
    await screenshot(driver, "stopped-after-iteration-1024");
    if (unitWas !== "true") await driver.findElement(button("mchip")).click();
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    const again = await openSetup(driver);
    await typeInto(driver, await again.findElement(By.id("setup-board-text")), before[2]);
    await pasteInto(driver, "setup-range-0", before[0]);
    await pasteInto(driver, "setup-range-1", before[1]);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  }),

  step("start screen", async ({ driver }) => {
    // With a spot stored, a fresh page shows the start screen and solves nothing. The steps before may have left
    // none, so this one stores a small spot of its own.
    const draft = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      quorvantaTest.exampleSpot().then((d) => done(JSON.stringify({ ...d, ranges: ["AA", "KK"] })));`);
    await reloadPage(driver, draft);
    await driver.wait(async () => (await driver.findElements(button("Solve my last spot"))).length > 0, 20_000);
    // A saved spot to show, when no earlier step left one.
    if ((await driver.findElements(By.css(".spot-card"))).length === 0) {
      const setup = await openSetup(driver);
      await driver.wait(async () => setup.findElement(button("Save this spot…")).isEnabled(), 10_000);
      await setup.findElement(button("Save this spot…")).click();
      await typeInto(driver, await setup.findElement(By.id("saved-name")), "Start screen card");
      await setup.findElement(By.id("saved-name")).sendKeys(Key.ENTER);
      await setup.findElement(byLabel("Close setup")).click();
    }
    check("the start screen offers Open a Quorvanta solve", (await driver.findElements(button("Open a Quorvanta solve"))).length === 1);
    await driver.wait(async () => (await driver.findElements(By.css(".spot-card"))).length > 0, 10_000);
    // Read in the page: the cards are drawn anew as the list changes.
    const card = await inPage(driver, () => {
      const c = document.querySelector(".spot-card");
      return { name: c?.querySelector("strong")?.textContent ?? "", cards: c?.querySelectorAll(".card-row > *").length ?? 0,
        text: (c?.textContent ?? "").replace(/\s+/g, " ") };
    });
    check("a saved spot's card shows its name, board, pot and stacks",
      card.name !== "" && card.cards >= 3 && /pot [0-9.]+ · stacks [0-9.]+/.test(card.text), card.text);
    await screenshot(driver, "start-screen");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "start-screen-small");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.findElement(By.xpath("(//*[contains(@class,'spot-card')])[1]//button[normalize-space(.)='Edit first']")).click();
    const setup = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 5_000);
    const status = await setup.findElement(By.css(".spot-status")).getText();
    check("Edit first opens the setup on that spot, solving nothing", status.startsWith(`This is ${card.name}.`) &&
      /^No spot solved yet$/.test(await statusText(driver)), status);
    await setup.findElement(byLabel("Close setup")).click();
  }),

  step("workspace sizes", async ({ driver }) => {
    // The example solving, at the largest and the smallest window: bars on one line, and a strategy in view. After
    // "the setup kept on leaving" in the order: the example's draft it leaves stored would leave that step's filler
    // less room.
    await driver.findElement(button("Postflop")).click();
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
    await driver.findElement(button("Postflop")).click();
    await waitStatus(driver, new RegExp(FIGURES), 180_000);
    await driver.wait(async () => (await countOf(driver, ".hand-column")) > 0, 60_000);
    // Each bar's parts on one row, the study's top where it was before the figures came, the first hand column's
    // head inside the window without scrolling.
    const layout = () => inPage(driver, () => {
      const oneRow = (selector) => {
        const bar = document.querySelector(selector);
        if (!bar) return null;
        const tops = [...bar.children].filter((c) => c.getClientRects().length > 0).map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2));
        return Math.max(...tops) - Math.min(...tops) <= 4 && bar.scrollWidth <= bar.clientWidth + 1;
      };
      const column = document.querySelector(".hand-column");
      const rect = column ? column.getBoundingClientRect() : null;
      return {
        modebar: oneRow(".modebar"), solveBar: oneRow(".postflop > .solve-bar"), foot: oneRow(".postflop-foot"),
        barHeight: document.querySelector(".postflop > .solve-bar")?.getBoundingClientRect().height ?? 0,
        studyTop: Math.round(document.querySelector(".workspace")?.getBoundingClientRect().top ?? -1),
        column: rect ? { top: Math.round(rect.top), bottom: Math.round(rect.bottom) } : null, height: innerHeight,
        scrolled: document.querySelector(".workspace")?.scrollTop ?? 0,
      };
    });
    const wide = await layout();
    check("at 1440 the mode bar, the Postflop bar and the footer keep one line",
      wide.modebar && wide.solveBar && wide.foot, JSON.stringify(wide));
    await screenshot(driver, "workspace-1440");
    await driver.findElement(button("Stop")).click().catch(() => undefined);
    await driver.findElement(button("Breakdown")).click();
    await driver.executeScript("document.querySelector('.held-cards')?.scrollIntoView({ block: 'center' })");
    await screenshot(driver, "breakdown-1440");
    await driver.findElement(button("Hands")).click();
    const setup = await openSetup(driver);
    // A spot chosen by its situation shows the Spot section's rows: Table, Opens and Calls, then Stacks.
    await setup.findElement(button("Single-raised")).click();
    await screenshot(driver, "setup-1440");
    // The single-raised preset's range heads (role, place and counts) keep to one line at both window sizes.
    const rangeHeads = () => inPage(driver, () => {
      const heads = [...document.querySelectorAll(".range-box .range-head")];
      heads[1]?.scrollIntoView({ block: "center" });
      return heads.map((h) => {
        const tops = [...h.querySelectorAll("label, .range-stats")].map((c) => Math.round(c.getBoundingClientRect().top));
        const label = h.querySelector("label");
        // One line, and nothing of it cut off at its end.
        const whole = !!label && label.scrollWidth <= label.clientWidth + 1 && h.scrollWidth <= h.clientWidth + 1;
        return { text: h.textContent, oneLine: Math.max(...tops) - Math.min(...tops) <= 4 && whole, height: Math.round(h.getBoundingClientRect().height) };
      });
    });
    await driver.wait(async () => (await rangeHeads()).some((h) => h.text.includes("Combos")), 30_000).catch(() => undefined);
    const heads1440 = await rangeHeads();
    check("at 1440 the single-raised preset's range heads keep one line", heads1440.length >= 2 && heads1440.every((h) => h.oneLine), JSON.stringify(heads1440));
    await screenshot(driver, "range-heads-1440");
    await setup.findElement(byLabel("Close setup")).click();
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await driver.sleep(1500);
    const small = await layout();
    check("at 1024 x 680 the mode bar, the Postflop bar and the footer keep one line",
      small.modebar && small.solveBar && small.foot, JSON.stringify(small));
    check("at 1024 x 680 a strategy is in view without scrolling",
      small.column !== null && small.scrolled === 0 && small.column.top + 120 <= small.height, JSON.stringify(small));
    // Several strategy rows of the first hand list stand above the footer without scrolling.
    const rowsInView = await inPage(driver, () => {
      const foot = document.querySelector(".postflop-foot")?.getBoundingClientRect().top ?? innerHeight;
      const list = document.querySelector(".hand-column .vlist");
      if (!list) return 0;
      const bottom = Math.min(foot, innerHeight, list.getBoundingClientRect().bottom);
      return [...list.querySelectorAll(".hand-row")].filter((r) => r.getBoundingClientRect().top >= 0 && r.getBoundingClientRect().bottom <= bottom).length;
    });
    check("at 1024 x 680 several strategy rows are in view above the footer", rowsInView >= 5, `${rowsInView} rows`);
    // Every hand list whole across, and each row's figures inside their list.
    const across = await inPage(driver, () => {
      const lists = document.querySelector(".hand-columns");
      const cut = [...document.querySelectorAll(".hand-column")].flatMap((col) => {
        const right = col.getBoundingClientRect().right;
        return [...col.querySelectorAll(".vlist .hand-row")].slice(0, 3).flatMap((row) =>
          [...row.children].filter((c) => c.getBoundingClientRect().right > right + 1 || c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
      });
      return { lists: lists ? lists.scrollWidth <= lists.clientWidth + 1 && lists.getBoundingClientRect().right <= innerWidth : false, cut: cut.slice(0, 5) };
    });
    check("at 1024 x 680 the hand lists and their figures show whole", across.lists && across.cut.length === 0, JSON.stringify(across));
    await screenshot(driver, "workspace-1024");
    await openSetup(driver);
    await screenshot(driver, "setup-1024");
    const heads1024 = await rangeHeads();
    check("at 1024 x 680 the single-raised preset's range heads keep one line", heads1024.length >= 2 && heads1024.every((h) => h.oneLine), JSON.stringify(heads1024));
    await screenshot(driver, "range-heads-1024");
    await driver.findElement(byLabel("Close setup")).click();
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  }, { onlyByName: true }),

  step("the memory line after memory frees", async ({ driver }) => {
    // The engines are held to a little more than they have mapped (their address-space limit, which their memory
    // figure counts), so the spot on screen no longer fits; then let go, as when another program ends. Runs only by
    // name, after "workspace sizes", whose spot of about 1.4 GB it sizes.
    await driver.findElement(button("Postflop")).click();
    const pids = enginePids();
    const mapped = (pid) => Number(/VmSize:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
    const hold = (tight) => {
      for (const pid of pids) execFileSync("prlimit", ["--pid", String(pid), `--as=${tight ? mapped(pid) + 200_000_000 : "unlimited"}:`]);
    };
    const line = () => textOf(driver, "[role='dialog'][aria-label='Spot setup'] .memory-line");
    const solveOn = () => inPage(driver, () => {
      const b = [...document.querySelectorAll("[role='dialog'][aria-label='Spot setup'] button")].find((x) => x.textContent === "Solve this spot");
      return b ? !b.disabled : null;
    });
    const tooBig = /More than this PC can spare\.$/;
    hold(true);
    try {
      await openSetup(driver);
      await driver.wait(async () => tooBig.test(await line()), 60_000).catch(() => undefined);
      const taken = await line();
      check("with the memory taken the setup says the spot does not fit, and Solve stays on to ask again", tooBig.test(taken) && (await solveOn()) === true, taken);
      await screenshot(driver, "memory-line-taken");
    } finally {
      hold(false);
    }
    // Freed while the setup stays open: Solve reads it anew, and builds.
    await driver.findElement(button("Solve this spot")).click();
    await driver.wait(async () => !(await setupOpen(driver)), 60_000).catch(() => undefined);
    check("Solve reads the memory freed since, and builds", !(await setupOpen(driver)), await line().catch(() => ""));
    await waitStatus(driver, new RegExp(FIGURES), 180_000).catch(() => undefined);
    await driver.findElement(button("Stop")).click().catch(() => undefined);
    // Opened again, the setup reads it again: the figure of now, without the warning.
    await openSetup(driver);
    await driver.wait(async () => /^Needs .+ of .+\./.test(await line()), 60_000).catch(() => undefined);
    const freed = await line();
    check("opened again, the setup's memory line counts the memory freed", /^Needs .+ of .+\./.test(freed) && !tooBig.test(freed), freed);
    await driver.executeScript("document.querySelector(\"[role='dialog'][aria-label='Spot setup'] .memory-line\")?.scrollIntoView({ block: 'center' })");
    await screenshot(driver, "memory-line-freed");
    await driver.findElement(byLabel("Close setup")).click();
  }, { onlyByName: true }),

  step("range typing", async ({ driver }) => {
    // Keystrokes typed at the end of a large range box (the example's): from the edit to the next frame.
    await driver.findElement(button("Postflop")).click();
    const setup = await openSetup(driver);
    const pasted = (await readFile(`${pageFolder}/public/samples/example-oop.txt`, "utf8")).trim();
    await pasteInto(driver, "setup-range-0", pasted);
    // After its pause the box has put break chances after the pasted range's commas.
    await driver.wait(() => inPage(driver, () => document.getElementById("setup-range-0").value.includes("\u200b")), 10_000);
    await setup.findElement(By.id("setup-range-0")).click();
    // The same keystrokes in the range box, then in a bare text area holding the same text (WebKit's own share).
    const keystrokes = (bare) => driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const real = document.getElementById("setup-range-0");
      let box = real;
      if (arguments[0]) {
        box = document.createElement("textarea");
        box.className = real.className;
        box.style.cssText = "position: fixed; top: 0; left: 0; z-index: 99; width: " + real.clientWidth + "px; height: " + real.clientHeight + "px";
        document.body.appendChild(box);
        box.value = real.value;
      }
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
      const times = [];
      let i = 0;
      const next = () => {
        if (i++ === 40) {
          if (box !== real) box.remove();
          return done({ times: times.sort((a, b) => a - b), length: box.value.length });
        }
        const t0 = performance.now();
        document.execCommand(i % 2 ? "insertText" : "delete", false, ",");
        requestAnimationFrame(() => { times.push(performance.now() - t0); setTimeout(next, 40); });
      };
      next();`, bare);
    const timing = await keystrokes(false);
    const bare = await keystrokes(true);
    // Twenty commas typed and twenty deleted: the player's text is the pasted one again, whatever the box shows.
    const same = await inPage(driver, (pasted) => document.getElementById("setup-range-0").value.replaceAll("\u200b", "") === pasted, pasted);
    check("the box holds the range as pasted, without its break chances", same);
    const figure = (t) => `median ${t[20].toFixed(0)} ms, 90th ${t[36].toFixed(0)} ms, slowest ${t[39].toFixed(0)} ms`;
    console.log(`INFO keystroke at the end of a ${timing.length}-character range box, edit to next frame: ${figure(timing.times)}; ` +
      `a bare text area with the same text: ${figure(bare.times)}`);
    await setup.findElement(byLabel("Close setup")).click();
    // A figure taken by hand (E2E_ONLY="range typing"), never a check: in the whole run, with the example solving
    // beside it, the page stopped painting and the run waited without end.
  }, { onlyByName: true }),

  step("the setup kept on leaving", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    // Other data (here a filler) leaves local storage no room for the example's ranges, as a preflop line's
    // handed-over ranges can by themselves.
    const fill = () => inPage(driver, () => {
      for (let n = 6_000_000; n > 0; n -= 100_000) {
        try {
          localStorage.setItem("quorvanta.e2e-filler", "x".repeat(n));
          return n;
        } catch {
          // Over the quota: a little less.
        }
      }
      return 0;
    });
    const startScreen = () => driver.wait(async () => {
      const found = await driver.findElements(button("Solve my last spot"));
      return found.length > 0 && found[0].isEnabled();
    }, 30_000);
    // The last keystrokes in the first range box, then the page goes at once (well within the box's pause).
    const typeAndLeave = (text, leave) => inPage(driver, (text, leave) => {
      const box = document.getElementById("setup-range-0");
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
      document.execCommand("insertText", false, text);
      if (leave) {
        window.quorvantaLeaving = true;
        setTimeout(() => location.reload(), 0);
      }
      // The box shows break chances after the commas of a long range; the player's text is without them.
      return box.value.replaceAll("\u200b", "").length;
    }, text, leave);
    // The page going away answers until the new one comes, and the new one draws nothing until its text faces
    // have loaded: the new document's tab is found and clicked in one in-page step.
    const afterReload = async () => {
      await driver.wait(() => inPage(driver, () => {
        if (window.quorvantaLeaving) return false;
        const tab = [...document.querySelectorAll("button")]
          .find((b) => b.textContent.trim() === "Postflop" && !b.closest("main[hidden]"));
        tab?.click();
        return tab !== undefined;
      }).catch(() => false), 30_000);
      await startScreen();
    };
    const firstBox = async () => {
      await openSetup(driver);
      return inPage(driver, () => {
        const text = document.getElementById("setup-range-0").value.replaceAll("\u200b", "");
        return { length: text.length, tail: text.slice(-12) };
      });
    };
    try {
      // With no indexed database either, a solved spot that cannot be kept says so.
      console.log(`INFO local storage took ${await fill()} characters of filler`);
      await reloadPage(driver);
      await startScreen();
      const noDatabase = await inPage(driver, () => {
        try {
          Object.defineProperty(window, "indexedDB", { get: () => undefined, configurable: true });
        } catch {
          return false;
        }
        return window.indexedDB === undefined;
      });
      if (noDatabase) {
        const setup = await openExampleSetup(driver);
        await setup.findElement(button("Solve this spot")).click();
        await driver.wait(async () => (await countOf(driver, ".draft-note")) > 0, 60_000);
        const note = await textOf(driver, ".draft-note");
        check("a solved spot that cannot be kept for the next start says so",
          note.startsWith("This spot could not be kept for the next start"), note);
        await waitStatus(driver, new RegExp(FIGURES), 180_000);
        await driver.findElement(button("Stop")).click();
        await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
        // At 1440 only: after a resize here the page once stopped painting under load (two frames never came in 60 s).
        await screenshot(driver, "draft-not-kept");
      } else {
        console.log("INFO the page's indexed database could not be hidden: the note is left to the page's tests");
      }

      // With room in local storage, the keystrokes typed as the page goes are there at the next start.
      await inPage(driver, () => localStorage.removeItem("quorvanta.e2e-filler"));
      await reloadPage(driver);
      await startScreen();
      await openExampleSetup(driver);
      const typed = await typeAndLeave(", AdKdQdJd", true);
      await afterReload();
      const kept = await firstBox();
      check("the range box's last keystrokes as the page went are kept",
        kept.tail.endsWith(", AdKdQdJd") && kept.length === typed, `${kept.length} of ${typed}, ending ${JSON.stringify(kept.tail)}`);

      // Without room there, the setup goes to the indexed database a moment after the edit and is read back.
      await inPage(driver, () => localStorage.removeItem("quorvanta.spot.v1"));
      await fill();
      const typedLarge = await typeAndLeave(", 2c3c4d5d", false);
      await driver.wait(() => inPage(driver, () => localStorage.getItem("quorvanta.spot.v1") === '{"keptIn":"database"}'), 30_000)
        .catch(() => undefined);
      const stored = await inPage(driver, () => localStorage.getItem("quorvanta.spot.v1") ?? "");
      check("a draft too large for local storage is kept in the indexed database", stored === '{"keptIn":"database"}',
        stored.slice(0, 80));
      await reloadPage(driver);
      await startScreen();
      check("the next start shows the start screen, solving nothing", /^No spot solved yet$/.test(await statusText(driver)),
        await statusText(driver));
      const keptLarge = await firstBox();
      check("the large draft is read back whole", keptLarge.tail.endsWith(", 2c3c4d5d") && keptLarge.length === typedLarge,
        `${keptLarge.length} of ${typedLarge}, ending ${JSON.stringify(keptLarge.tail)}`);
      await screenshot(driver, "setup-kept");
      await driver.findElement(byLabel("Close setup")).click();
    } finally {
      await inPage(driver, () => localStorage.removeItem("quorvanta.e2e-filler"));
    }
  }),

  step("a refused spot keeps the solve on screen", async ({ driver }) => {
    // A small turn spot solved and stopped: the solve a player would not want to lose.
    await driver.findElement(button("Postflop")).click();
    const setup = await openExampleSetup(driver);
    const ranges = await smallRanges(driver, 300, "Qs|Jd|8h|7h");
    await pasteInto(driver, "setup-range-0", ranges[0]);
    await pasteInto(driver, "setup-range-1", ranges[1]);
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, new RegExp(FIGURES), 120_000);
    if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
    const solved = iterationsOf(await statusText(driver));

    // Ranges the page knows the engine refuses: each box counts what its text gives, and Solve stays off with the reason.
    const drawer = await openSetup(driver);
    await pasteInto(driver, "setup-range-0", "AcAcQcJc");
    await pasteInto(driver, "setup-range-1", "QQJJ");
    // The reason is the page's own, or the engine's words once its estimate has answered.
    const foretold = () => inPage(driver, () => {
      const drawer = document.getElementById("setup-range-0")?.closest(".drawer");
      return {
        counts: [...(drawer?.querySelectorAll(".range-count") ?? [])].map((c) => c.textContent),
        reason: drawer?.querySelector(".setup-refused")?.textContent ?? drawer?.querySelector(".memory-line")?.textContent ?? null,
        off: [...(drawer?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === "Solve this spot")?.disabled ?? null,
      };
    });
    await driver.wait(async () => (await foretold()).reason?.includes("'AcAcQcJc' uses the same card twice"), 10_000).catch(() => undefined);
    const shown = await foretold();
    check("a range the engine refuses keeps Solve off, with the reason beside it",
      shown.off === true && shown.reason?.includes("'AcAcQcJc' uses the same card twice"), JSON.stringify(shown));
    check("text that names no hand counts 0 hands, not every hand", shown.counts[1] === "0 hands", JSON.stringify(shown.counts));
    await inPage(driver, () => document.getElementById("setup-range-1").scrollIntoView({ block: "center" }));
    await screenshot(driver, "refused-range-1440");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "refused-range-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });

    // A spot only the engine can refuse (both players hold the one same hand): its sentence, and the solve stays.
    await pasteInto(driver, "setup-range-0", "Ac2c3c4c");
    await pasteInto(driver, "setup-range-1", "Ac2c3c4c");
    await driver.wait(() => inPage(driver, () => {
      const solve = [...(document.getElementById("setup-range-0")?.closest(".drawer")?.querySelectorAll("button") ?? [])]
        .find((b) => b.textContent.trim() === "Solve this spot");
      return solve !== undefined && !solve.disabled;
    }), 30_000);
    await drawer.findElement(button("Solve this spot")).click();
    await driver.wait(async () => (await setupError(driver)) !== null, 60_000);
    const refusal = await setupError(driver);
    await driver.findElement(byLabel("Close setup")).click();
    const after = await statusText(driver);
    check("a build the engine refuses leaves the solve on screen and its count", iterationsOf(after) === solved && new RegExp(FIGURES).test(after),
      `${refusal} / ${after} (was ${solved} iterations)`);
    await screenshot(driver, "refused-build-kept");
    // The solve's ranges back in the setup, for the steps after.
    await openSetup(driver);
    await pasteInto(driver, "setup-range-0", ranges[0]);
    await pasteInto(driver, "setup-range-1", ranges[1]);
    await driver.findElement(byLabel("Close setup")).click();
  }),
];
