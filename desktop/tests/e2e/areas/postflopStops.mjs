// The Postflop workspace's long requests and refusals: a flop's measure stopped part-way, a Stop during an
// iteration that takes seconds, and a build the engine refuses, which leaves the solve on screen.
import { button, By, byLabel, check, FIGURES, inPage, iterationsOf, Key, loadStretch, openExampleSetup, openSetup, pasteInto, postflopFit, postflopFits, postflopFitSeen, screenshot, setupError, smallRanges, statusText, step, typeInto, waitStatus, watchPostflopFit } from "../harness.mjs";

export default [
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
