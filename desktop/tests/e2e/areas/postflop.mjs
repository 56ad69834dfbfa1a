// The Postflop workspace: the example solved at the first start, the worker path, the modes, a river spot set
// up and studied, settings that last, and a long solve run by name. Stopping a long measure or iteration is in
// postflopStops.mjs, the start screen and the setup in postflopSetup.mjs.
import { execFileSync } from "node:child_process";
import { button, By, byLabel, check, choose, clipboardText, countOf, CRASH_TEXT, dialogNamed, directRate, engine, enginePids, FIGURES, RUNNING, inPage, iterationsOf, Key, openSetup, pane, pasteInto, reloadPage, screenshot, setupError, setupOpen, statusAt, statusLog, statusText, step, textOf, texts, trailSteps, typeInto, waitStatus, webProcessRss } from "../harness.mjs";

export default [
  step("first-start example solve", async ({ driver }) => {
    // Nothing is stored in the fresh profile, so the hidden Postflop pane
    // built and began solving the example when the program started.
    await driver.findElement(button("Postflop")).click();
    const figures = new RegExp(`^${RUNNING} [<0-9.]+% exploitable (at [0-9,]+ iterations? )?[0-9,]+ iterations`);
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
];
