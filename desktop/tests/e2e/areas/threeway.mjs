// The three-player workspace: a three-way spot set up, solved, studied and saved, and compared.
import { existsSync, readFileSync, statSync } from "node:fs";
import { button, By, check, choose, cpuByKind, dialogNamed, directThreeWayRate, enginePids, fileMenuItem, iterationsOf, openSetup, pasteInto, reloadPage, sampleSeconds, screenshot, setupError, setupOpen, statusText, step, textOf, threeWaySolve, trailSteps, transferBarFaults, transferBarTexts, typeInto, waitStatus, watchTransferBar } from "../harness.mjs";

// A small three-player flop: narrow ranges, one size, few strength levels. The draft is a heads-up one
// (the setup adds the third player); the third player's range comes beside it.
const smallThreeWayDraft = (driver) => driver.executeAsyncScript(`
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
    thirdRange: t.rangeFromFilter("8866", dead, 100).text,
  });`);

export default [
  step("three-way", async ({ driver }) => {
    const { thirdRange, ...draft } = await smallThreeWayDraft(driver);
    await reloadPage(driver, JSON.stringify(draft));
    const setup = await openSetup(driver);
    // A heads-up draft is sized by the engine before a build: the memory line, and Solve on once it has answered.
    const memoryLine = () => driver.executeScript(`return document.querySelector("[role='dialog'][aria-label='Spot setup'] .memory-line")?.textContent ?? ""`);
    await driver.wait(async () => /^Needs .+ of .+\.$/.test(await memoryLine()), 60_000).catch(() => {});
    const sized = await memoryLine();
    const solveOn = await driver.executeScript(
      `return [...document.querySelectorAll("[role='dialog'][aria-label='Spot setup'] button.primary")].some((b) => b.textContent === "Solve this spot" && !b.disabled)`);
    check("the heads-up setup shows the spot's memory need and Solve once sized", /^Needs .+ of .+\.$/.test(sized) && solveOn, `${sized} ${solveOn}`);
    await screenshot(driver, "setup-memory");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "setup-memory-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    // The three-player draft's memory estimate starts the three-way engine, so it is looked for from here on.
    const threeWayBefore = new Set(enginePids());
    await choose(driver, "setup-player-count", "3");
    await driver.wait(async () => (await driver.findElements(By.id("setup-range-2"))).length > 0, 5_000);
    await pasteInto(driver, "setup-range-2", thirdRange);
    await typeInto(driver, await driver.findElement(By.id("setup-name-2")), "BTN");
    const counts = await Promise.all((await setup.findElements(By.css(".range-count"))).map((e) => e.getText()));
    check("the setup shows a third range", counts.length === 3 && counts[2] === "36 hands", counts.join(" | "));
    await screenshot(driver, "threeway-setup");
    await driver.findElement(dialogNamed("Spot setup")).findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^Solving/, 60_000);
    check("the three-player spot builds and solves", !(await setupOpen(driver)), await statusText(driver));
    const seats = await driver.findElements(By.css("main[aria-label='Postflop'] .table-picture .seat, main[aria-label='Postflop'] .seats .seat"));
    check("the root shows three seats", seats.length === 3, String(seats.length));
    const hands = await driver.findElement(By.xpath("//div[@class='fact'][dt[starts-with(normalize-space(.), 'Hands')]]/dd")).getText();
    check("the facts count three ranges", hands === "36 / 36 / 36", hands);
    await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='SB to act']"))).length > 0, 20_000);
    const labels = await Promise.all((await driver.findElements(By.css(".actions .action-label"))).map((e) => e.getText()));
    check("the first decision's actions", labels.join(",") === "Check,Bet 50%", labels.join(","));
    await screenshot(driver, "threeway-root");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "threeway-root-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });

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

    // The footer names what a three-player solve groups by (the draft's 4 buckets make 4 and 8 strength levels).
    const footer = await driver.executeScript(`return document.querySelector("main:not([hidden]) .postflop-foot")?.innerText.replace(/\\s+/g, " ") ?? ""`);
    check("the footer names the three-player strength levels, no buckets or texture",
      footer.includes("Three players, 4 strength levels on the turn and 8 on the river") && !/buckets|texture/.test(footer), footer);
    // The third seat picked in Hands is the one Classes shows, and it offers all three.
    const seatSwitch = () => driver.executeScript(`return [...document.querySelectorAll("main:not([hidden]) [aria-label='Range shown'] button")]
      .map((b) => b.textContent + (b.getAttribute("aria-pressed") === "true" ? "*" : ""))`);
    await driver.findElement(By.xpath("//main[not(@hidden)]//div[@aria-label='Range shown']/button[normalize-space(.)='BTN']")).click();
    await studyView("Classes");
    await driver.wait(async () => (await seatSwitch()).join(",") === "SB,BB,BTN*", 10_000).catch(() => {});
    const classesNote = await driver.executeScript(`return document.querySelector("main:not([hidden]) .classes-view .note")?.textContent ?? ""`);
    check("Classes offers the three seats with the third, picked in Hands, pressed",
      (await seatSwitch()).join(",") === "SB,BB,BTN*" && classesNote.startsWith("The range BTN holds here"), `${(await seatSwitch()).join(",")} | ${classesNote}`);
    await screenshot(driver, "threeway-classes-third-seat");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "threeway-classes-third-seat-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.findElement(By.xpath("//main[not(@hidden)]//div[@aria-label='Range shown']/button[normalize-space(.)='SB']")).click();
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
    // The sample starts once the page's loop is under way: one slice's iterations in.
    const [started] = await sample();
    await driver.wait(async () => (await sample())[0] > started, 30_000).catch(() => {});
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
    await driver.sleep(1000 * sampleSeconds(20));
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
    const direct = await directThreeWayRate(JSON.parse(config), threads, sampleSeconds(20));
    console.log(`INFO three-way iterations per second on ${threads} threads: page-driven ${pageRate.toFixed(2)}, engine driven directly ${direct.toFixed(2)} (${((100 * pageRate) / direct).toFixed(0)}%)`);

    // Saved to keep solving and opened again: the three-way engine takes it back at its iteration count.
    const stopped = await statusText(driver);
    // The bar's texts, with a mark where the page asks the engine to write: the header is written in the page
    // first, for as long as a second for a large spot, and the bar shows an amount from the click on.
    const engineAsked = "(the engine asked to write)";
    await watchTransferBar(driver);
    await driver.executeScript(`
      const engine = quorvantaTest.threeWay.engine;
      const saveTo = engine.saveTo;
      const mark = arguments[0];
      engine.saveTo = (...a) => { window.barTexts?.push(mark); return saveTo(...a); };
      window.saveToRestore = () => { engine.saveTo = saveTo; };`, engineAsked);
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
    await driver.wait(async () => (await textOf(driver, "main:not([hidden]) .transfer-bar")) === "", 30_000).catch(() => {});
    await driver.executeScript("window.saveToRestore()");
    const saveMarked = await transferBarTexts(driver);
    const saveBar = saveMarked.filter((t) => t !== engineAsked);
    const beforeEngine = saveMarked.slice(0, Math.max(0, saveMarked.indexOf(engineAsked))).filter((t) => t !== "");
    console.log(`INFO three-player save's bar: ${saveMarked.filter((t) => t !== "").join(" | ")}`);
    check("a three-player save's bar shows an amount before the engine is asked to write, and only grows to its end",
      saveMarked.includes(engineAsked) && beforeEngine.length > 0 && beforeEngine.every((t) => /^Saving .*… \d+ %/.test(t)) &&
      transferBarFaults(saveBar.concat("")).length === 0 && /… 100 %/.test(saveBar.filter((t) => t !== "").at(-1) ?? ""),
      `${saveMarked.join(" | ")} ${transferBarFaults(saveBar.concat("")).join(" ")}`);
    // The header, written in the page and then handed over with the request (a second and more for a large spot
    // on a loaded machine, the engine counting nothing meanwhile), is the start of the bar.
    // A small save may end before a poll has seen the engine's count: its bar then never shows the size.
    const counted = saveBar.findIndex((t) => /MB\)$/.test(t));
    check("a three-player save's bar moves once its header is written, before the engine counts a byte of the file",
      (counted < 0 ? saveBar : saveBar.slice(0, counted)).some((t) => /^Saving .*… [1-9]\d? %$/.test(t)), saveBar.join(" | "));
    const savedHeader = JSON.parse(saved.subarray(12, 12 + saved.readUInt32LE(8)).toString("utf8"));
    check("a three-player solve saves with its third range and iteration count",
      savedHeader.config.third !== undefined && savedHeader.draft.players === 3 && savedHeader.compact === false &&
      savedHeader.iteration === iterationsOf(stopped) && iterationsOf(stopped) > 0,
      `${savedHeader.iteration} / ${stopped}`);
    // The save's own bar, which may still show its end on a loaded machine, is not the open's.
    await driver.wait(async () => (await textOf(driver, "main:not([hidden]) .transfer-bar")) === "", 30_000).catch(() => {});
    const openStarted = Date.now();
    await watchTransferBar(driver);
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    // The status leaves its stopped figures while the solve is read back in (a small spot may be quicker than a look).
    await driver.wait(async () => (await driver.findElements(By.css(".step-error"))).length > 0 ||
      !/^(Stopped|Solved|Finished) /.test(await statusText(driver)), 10_000).catch(() => {});
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 300_000);
    const stepErrors = await Promise.all((await driver.findElements(By.css(".step-error"))).map((e) => e.getText()));
    const reopened = await statusText(driver);
    console.log(`INFO three-player save of ${saved.length} bytes opened in ${Date.now() - openStarted} ms`);
    // One open is one bar: from the header read to the solve described, its per cent only grows.
    await driver.wait(async () => (await textOf(driver, "main:not([hidden]) .transfer-bar")) === "", 30_000).catch(() => {});
    const openBar = (await transferBarTexts(driver)).filter((t) => t !== "");
    const openPercents = openBar.map((t) => Number(/… (\d+) %/.exec(t)?.[1] ?? NaN));
    console.log(`INFO three-player open's bar: ${openBar.join(" | ")}`);
    check("a three-player open is one bar that only grows, to its end", openBar.length > 0 &&
      openPercents.every((p, k) => Number.isFinite(p) && (k === 0 || p >= openPercents[k - 1])) && openPercents.at(-1) === 100 &&
      transferBarFaults(openBar.concat("")).length === 0, openBar.join(" | "));
    check("a saved three-player solve opens at its iteration count", stepErrors.length === 0 && iterationsOf(reopened) === savedHeader.iteration,
      `${reopened} / ${savedHeader.iteration} ${stepErrors.join(" ")}`);
    const reopenedSeats = await driver.findElements(By.css("main[aria-label='Postflop'] .table-picture .seat, main[aria-label='Postflop'] .seats .seat"));
    check("the reopened solve shows three seats", reopenedSeats.length === 3, String(reopenedSeats.length));
    await screenshot(driver, "threeway-reopened");

    // The later steps start from a two-player draft in the Preflop mode.
    await driver.executeScript("localStorage.setItem('quorvanta.spot.v1', arguments[0])", JSON.stringify(draft));
    await driver.findElement(button("Preflop")).click();
  }, { answers: [threeWaySolve, threeWaySolve] }),

  step("three-way compare", async ({ driver }) => {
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
  }, { answers: [threeWaySolve] }),
  step("three-player turn and batch", async ({ driver }) => {
    // A three-player flop offers no exact turn (that round trip is heads-up), and the batch refuses it in words
    // rather than solving it heads-up without its third player.
    const keptDraft = await driver.executeScript("return localStorage.getItem('quorvanta.spot.v1')");
    const keptFlops = await driver.executeScript("return localStorage.getItem('quorvanta.batch.v1')");
    const { thirdRange, ...base } = await smallThreeWayDraft(driver);
    const draft = { ...base, turnExact: true, players: 3, third: { name: "BTN", range: thirdRange } };
    await reloadPage(driver, JSON.stringify(draft));
    await (await openSetup(driver)).findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^Solving/, 60_000);
    for (const who of ["SB", "BB", "BTN"]) {
      await driver.wait(async () => (await driver.findElements(By.xpath(`//div[@class='decision']/h3[normalize-space(.)='${who} to act']`))).length > 0, 20_000);
      await driver.executeScript(`[...document.querySelectorAll("main:not([hidden]) button.action")].find((b) => b.querySelector("span")?.textContent === "Check").click()`);
    }
    await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='chance']/h3[strong='turn']"))).length > 0, 20_000);
    await driver.findElement(By.css(".chance .deck-card[aria-label='Two of clubs']")).click();
    await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='SB to act']"))).length > 0, 20_000);
    const onTurn = await driver.executeScript(`
      const main = document.querySelector("main[aria-label='Postflop']");
      return { panels: main.querySelectorAll(".turn-panel").length, offer: [...main.querySelectorAll("button")].some((b) => b.textContent === "Solve this turn exactly"),
        foot: main.querySelector(".postflop-foot")?.textContent ?? "", seats: main.querySelectorAll(".table-picture .seat, .seats .seat").length };`);
    check("a three-player turn offers no exact-turn panel", onTurn.seats === 3 && onTurn.panels === 0 && !onTurn.offer, JSON.stringify(onTurn));
    check("a three-player footer says nothing of an exact turn", onTurn.foot !== "" && !onTurn.foot.includes("exact turn"), onTurn.foot);
    await screenshot(driver, "threeway-turn-no-exact");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "threeway-turn-no-exact-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Finished|Solved)/, 30_000);

    await driver.findElement(button("Batch")).click();
    await pasteInto(driver, "batch-flops", "QsJd8h");
    const batch = await driver.executeScript(`
      const main = document.querySelector("main[aria-label='Postflop']");
      const run = [...main.querySelectorAll("button")].find((b) => b.textContent === "Solve 1 flop");
      return { refusal: main.querySelector(".batch-refusal")?.textContent ?? "", disabled: run?.disabled ?? null };`);
    check("a three-player batch is refused in words", batch.refusal ===
      "Batches solve heads-up spots, and the spot in setup has three players (SB, BB, BTN). Set it to two players under Edit spot to solve these flops, or solve this spot on one flop in Study.",
      batch.refusal);
    check("and its run button is disabled", batch.disabled === true, String(batch.disabled));
    await screenshot(driver, "batch-three-players");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "batch-three-players-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });

    await driver.executeScript("arguments[0] === null ? localStorage.removeItem('quorvanta.batch.v1') : localStorage.setItem('quorvanta.batch.v1', arguments[0]);", keptFlops);
    await reloadPage(driver, keptDraft);
    await driver.findElement(button("Preflop")).click();
    // The reloaded page starts the preflop engine again: the steps after this one change its setup.
    await driver.wait(async () => (await driver.findElements(By.xpath("//main[@aria-label='Preflop']//p[contains(@class,'memory-line') and starts-with(normalize-space(.), 'Needs')]"))).length > 0, 60_000).catch(() => {});
  }),
];
