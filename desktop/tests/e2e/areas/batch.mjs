// Batch: flops solved one after another, the report and its CSV, and a report reopened.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { batchCsv, batchReport, batchReportCopy, button, By, byLabel, check, inPage, iterationsOf, Key, openSetup, pasteInto, screenshot, statusText, step, typeInto, waitStatus } from "../harness.mjs";

export default [
  // The flop count under the list follows typing key by key: after the last key the count is that of the list
  // on screen, never a message about a token typed on the way.
  step("batch typing", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    await driver.findElement(button("Batch")).click();
    const box = await driver.findElement(By.id("batch-flops"));
    await pasteInto(driver, "batch-flops", "");
    await box.sendKeys("AhKd2c, QsJd8h 7s7d3c");
    const seen = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const read = () => [document.getElementById("batch-flops").value,
        document.querySelector(".batch-setup h3 .error, .batch-setup h3 .muted")?.textContent ?? ""];
      const out = [read()];
      setTimeout(() => { out.push(read()); setTimeout(() => { out.push(read()); done(out); }, 1500); }, 100);`);
    check("the batch's flop count follows typing", seen.every(([text, line]) => text === "AhKd2c, QsJd8h 7s7d3c" && line === "3 flops"),
      JSON.stringify(seen));
    await screenshot(driver, "batch-typing");
    await pasteInto(driver, "batch-flops", "");
  }),
  step("batch", async ({ driver }) => {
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
  }, { answers: [batchReport, batchCsv, batchReportCopy] }),
  // A batch replaces the solve on screen: with work no file holds, it asks first, and a no keeps that solve.
  step("batch asks before it replaces a solve", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    const setup = await openSetup(driver);
    const before = await driver.executeScript("return [0, 1].map((p) => document.getElementById('setup-range-' + p).value)");
    try {
      await pasteInto(driver, "setup-range-0", "AsAdKsKh, AcAdKcKh, AsAcTsTd, AdAc9s9d");
      await pasteInto(driver, "setup-range-1", "QcQdJcJh, 9c9dTcTh, 7s7d6s6d, 5h5c4h4d");
      await setup.findElement(button("Solve this spot")).click();
      // The setup keeps the last step's way of solving: a spot handed over from a preflop line is solved in
      // buckets, whose status tells how far play moved instead of an exploitability.
      await waitStatus(driver, /^(Solving|Stopped|Finished|Solved) ([<0-9.]+% exploitable|flop play moved)/, 120_000);
      const solved = await statusText(driver);
      await driver.findElement(button("Batch")).click();
      await pasteInto(driver, "batch-flops", "AhKd2c, 7s7d3c");
      await typeInto(driver, await driver.findElement(By.id("batch-iterations")), "3");
      await driver.findElement(button("Solve 2 flops")).click();
      const asked = await inPage(driver, () => document.querySelector("[role=alertdialog][aria-label='Replace the solve on screen']")?.textContent ?? null);
      check("Solve 2 flops asks before it replaces the solve on screen",
        asked !== null && asked.includes("Solving 2 flops closes the solve on screen"), String(asked));
      await screenshot(driver, "batch-asks");
      if (asked === null) return;
      await driver.findElement(button("Keep the solve on screen")).click();
      await driver.findElement(button("Study")).click();
      const kept = await statusText(driver);
      check("a no keeps the solve on screen", /^(Solving|Stopped|Finished|Solved) /.test(kept), `${solved} → ${kept}`);
      await driver.findElement(button("Batch")).click();
      await driver.findElement(button("Solve 2 flops")).click();
      await driver.findElement(button("Solve them")).click();
      await driver.wait(async () => (await inPage(driver, () => document.querySelectorAll(".batch-flops tbody tr").length)) === 3, 300_000);
      check("a yes runs the batch", true);
    } finally {
      const stop = await driver.findElements(button("Stop"));
      if (stop.length) await stop[0].click().catch(() => undefined);
      await openSetup(driver);
      await pasteInto(driver, "setup-range-0", before[0]);
      await pasteInto(driver, "setup-range-1", before[1]);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.findElement(button("Study")).click();
    }
  }),
];
