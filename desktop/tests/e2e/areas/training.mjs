// Training: the Postflop drill, review and played hands, and the preflop trainer.
import { button, By, check, countOf, headsUpPreflopSolve, inPage, Key, openExampleSetup, pasteInto, reloadPage, screenshot, statusText, step, textOf, texts, trailSteps, typeInto, waitStatus } from "../harness.mjs";

export default [
  step("training", async ({ driver }) => {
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
    const missed = await driver.executeScript(`return [...document.querySelectorAll(".train-recent li")].filter((li) => !/Best play|Correct/.test(li.textContent)).map((li) => [...li.querySelectorAll(".card")].map((c) => c.querySelector(".card-rank").textContent + (/suit-(\\w)/.exec(c.className) ?? ["", "?"])[1]).join(""))`);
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
  }),

  step("preflop trainer", async ({ driver }) => {
    await headsUpPreflopSolve(driver);
    // The heads-up 20 bb solve of "preflop workspace", then the synthetic save "preflop monker save" left open.
    await driver.findElement(button("Preflop")).click();
    const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
    const openSetups = await pane.findElements(By.xpath(".//button[@aria-label='Close setup']"));
    if (openSetups.length) await openSetups[0].click();
    await pane.findElement(By.xpath(".//nav[@aria-label='Mode']/button[.='Train']")).click();
    // Everything the trainer shows is read inside the page: it redraws its question card as it settles, and an
    // element found in one round trip can be gone by the next ("stale element").
    const IN = "main[aria-label='Preflop']";
    const drill = (value) => inPage(driver, (value) => {
      const select = [...document.querySelectorAll("main[aria-label='Preflop'] label")]
        .find((l) => l.textContent.trim().startsWith("Drill"))?.querySelector("select");
      if (!select) return false;
      select.value = value;
      select.dispatchEvent(new Event("change", { bubbles: true }));
      return true;
    }, value);
    await driver.wait(() => drill("first-in"), 20_000);
    const heading = () => textOf(driver, `${IN} .trainer-question h2`);
    const card = () => textOf(driver, `${IN} .message-card`);
    const verdictShown = async () => (await countOf(driver, `${IN} .verdict`)) > 0;
    await driver.wait(async () => (await heading()) !== "" || (await card()) !== "", 30_000).catch(() => {});
    check("First in asks the first seat", (await heading()) === "SB to act. What do you do?", (await heading()) || (await card()));
    const history = await textOf(driver, `${IN} nav[aria-label='Action history']`);
    check("the action history starts at the start of the hand", history === "Start", history);
    await driver.actions().sendKeys("1").perform();
    await driver.wait(verdictShown, 20_000);
    const freqs = await texts(driver, `${IN} .action-freq`);
    const evs = await texts(driver, `${IN} .action-ev`);
    check("an answer shows the solve's frequencies and EVs in big blinds",
      freqs.length >= 2 && freqs.every((f) => /^\d+%$/.test(f)) && evs.length >= 1 && evs.every((e) => /^EV ([+\u2212]\d+\.\d\d|0\.00) bb$/.test(e)),
      `${freqs.join(" ")} | ${evs.join(" ")} | ${await textOf(driver, `${IN} .verdict`)}`);
    await pane.findElement(By.xpath(".//button[starts-with(., 'Progress (')]")).click();
    const row = await texts(driver, `${IN} section[aria-label='Training progress'] tbody tr:first-child td`);
    check("the progress table lists the session", row[1]?.endsWith(" · First in") && row[2] === "1", row.join(" | "));
    await screenshot(driver, "preflop-train");
    // Figures: "Next hand" to the next question on the screen, Anywhere on this solve.
    await drill("any");
    const waits = [];
    for (let k = 0; k < 5; k++) {
      const ready = async () => !(await verdictShown()) && (await countOf(driver, `${IN} .trainer-action:not([disabled])`)) > 0;
      await driver.wait(async () => (await ready()) || (await card()) !== "", 30_000);
      if ((await card()) !== "") break;
      await driver.actions().sendKeys("1").perform();
      await driver.wait(verdictShown, 20_000);
      waits.push(await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const pane = document.querySelector("main[aria-label='Preflop']");
        const t0 = performance.now();
        [...pane.querySelectorAll(".verdict button")][0].click();
        const poll = () => pane.querySelector(".verdict") === null && pane.querySelector(".trainer-action:not([disabled])") ? done(Math.round(performance.now() - t0)) : requestAnimationFrame(poll);
        requestAnimationFrame(poll);`));
    }
    console.log(`INFO preflop trainer, Anywhere heads-up: Next hand to the question ${waits.join(", ")} ms`);
    await drill("first-in");

    // The same drill on the MonkerSolver save: frequencies only.
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Show it']")).click();
    const word = () => textOf(driver, `${IN} .status-word`);
    await driver.wait(async () => (await word()) === "MonkerSolver solution", 20_000).catch(() => {});
    await driver.wait(async () => !(await verdictShown()) && (await heading()) !== "", 30_000).catch(() => {});
    check("First in on the save asks its first seat", (await heading()) === "SB to act. What do you do?", (await heading()) || (await card()));
    await driver.actions().sendKeys("1").perform();
    await driver.wait(verdictShown, 20_000);
    const note = await textOf(driver, `${IN} .verdict`);
    check("an answer on the save carries the frequencies-only note",
      note.includes("A MonkerSolver save keeps no EVs by action, so the grade goes by its frequencies only.") &&
        (await countOf(driver, `${IN} .action-freq`)) >= 2, note);
    await screenshot(driver, "preflop-train-monker");
    await pane.findElement(button("Back to your solve")).click();
    await pane.findElement(By.xpath(".//nav[@aria-label='Mode']/button[.='Study']")).click();
  }),
];
