// Keeping work: saved spots and situations, a solve saved for study, and a spot stored under the older name.
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { button, By, check, choose, damagedSolve, FIGURES, fileMenuItem, files, iterationsOf, Key, openSetup, pasteInto, reloadPage, savedSolve, screenshot, statusText, step, typeInto, waitStatus } from "../harness.mjs";

export default [
  step("saved spots", async ({ driver }) => {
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
  }),

  step("saved solves", async ({ driver }) => {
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
  }, { answers: [savedSolve] }),

  step("stored spot under the older name", async ({ driver }) => {
    const draft = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      quorvantaTest.exampleSpot().then((d) => done(JSON.stringify({ ...d, board: "AsKsQs", ranges: ["AA", "KK"] })));`);
    await driver.executeScript(
      "localStorage.removeItem('quorvanta.spot.v1'); localStorage.setItem('baltryquent.spot.v1', arguments[0]);", draft);
    await reloadPage(driver);
    await driver.wait(async () => (await driver.findElements(By.xpath("//h1[normalize-space(.)='Solve a pot-limit Omaha spot']"))).length > 0, 10_000);
    const [moved, older] = await driver.executeScript(
      "return [localStorage.getItem('quorvanta.spot.v1'), localStorage.getItem('baltryquent.spot.v1')]");
    check("a value only under baltryquent.spot.v1 moves", moved === draft && older === null, `older left: ${older !== null}`);
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
  }),
];
