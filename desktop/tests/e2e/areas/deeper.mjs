// Deeper study: locks, player profiles and run-outs, Compare against a kept baseline, and a hand history's line.
import { readFileSync } from "node:fs";
import { button, By, check, dialogNamed, FIGURES, fileMenuItem, inPage, iterationsOf, Key, openExampleSetup, openSetup, pageFolder, pasteInto, screenshot, setupOpen, statusText, step, trailSteps, typeInto, waitStatus, webProcessRss } from "../harness.mjs";

export default [
  step("locks and run-outs", async ({ driver }) => {
    // A small turn spot: lock OOP's first decision to always check, hold OOP to a style, unlock all, then the run-outs.
    await driver.findElement(button("Postflop")).click();
    const setup = await openExampleSetup(driver);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h");
    const ranges = await driver.executeScript(`
      const small = (t) => t.split(",").filter((h) => !/Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 600).join(",");
      return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
    await pasteInto(driver, "setup-range-0", ranges[0]);
    await pasteInto(driver, "setup-range-1", ranges[1]);
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, new RegExp(FIGURES), 120_000);
    if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
    const facts = () => driver.executeScript(`return [...document.querySelectorAll(".lock-facts .fact")].map((f) => f.textContent.trim())`);
    const lockButton = () => driver.findElement(By.css(".lock-tools .lock-anchor:first-child .lock-button"));
    await driver.wait(async () => (await driver.findElements(By.css(".lock-tools .lock-button"))).length === 2, 10_000);
    await (await lockButton()).click();
    const popover = await driver.wait(async () => (await driver.findElements(dialogNamed("Lock")))[0], 5_000);
    const boxes = await popover.findElements(By.css(".lock-entry input"));
    for (const [i, b] of boxes.entries()) await typeInto(driver, b, i === 0 ? "100" : "0");
    const total = await popover.findElement(By.css(".lock-total")).getText();
    await screenshot(driver, "lock-popover");
    await popover.findElement(button("Every hand at these frequencies")).click();
    await driver.wait(async () => (await facts()).some((f) => f.startsWith("Locked decisions")), 30_000).catch(() => {});
    const locked = await facts();
    check("locking Check at 100% shows Locked decisions 1", total === "Total 100%" && locked.includes("Locked decisions 1 Unlock all"),
      `${total} / ${JSON.stringify(locked)}`);
    // The button follows the node's lock flags, which come with the node's next view after the count.
    await driver.wait(async () => (await (await lockButton()).getText()) === "Locked", 10_000).catch(() => {});
    check("the lock button reads Locked", (await (await lockButton()).getText()) === "Locked");

    await driver.findElement(By.css(".lock-tools .lock-anchor:last-child .lock-button")).click();
    const profile = await driver.wait(async () => (await driver.findElements(dialogNamed("Player profile")))[0], 5_000);
    await driver.executeScript(`const s = document.querySelector(".profile-style select"); s.value = "Nit"; s.dispatchEvent(new Event("change", { bubbles: true }));`);
    await screenshot(driver, "profile-popover");
    await profile.findElement(button("Hold OOP to this")).click();
    await driver.wait(async () => (await facts()).some((f) => f.startsWith("Player profiles")), 30_000).catch(() => {});
    const profiled = await facts();
    check("a profile shows in the facts", profiled.includes("Player profiles OOP: Nit"), JSON.stringify(profiled));
    await screenshot(driver, "locks-facts");
    await driver.findElement(button("Unlock all")).click();
    await driver.wait(async () => (await facts()).length === 0, 30_000).catch(() => {});
    check("Unlock all clears locks and profiles", (await facts()).length === 0 &&
      (await driver.findElement(By.css(".lock-tools .lock-anchor:last-child .lock-button")).getText()) === "Profile", JSON.stringify(await facts()));

    // OOP checks, IP checks: the river card is dealt next.
    for (let i = 0; i < 2; i++) {
      const check = By.xpath("//div[@class='actions']/button[.//span[@class='action-label' and .='Check']]");
      await driver.wait(async () => (await driver.findElements(check)).length > 0 && (await driver.findElement(check)).isEnabled(), 20_000);
      await driver.findElement(check).click();
      await driver.wait(async () => (await trailSteps(driver)).length === i + 1, 20_000);
    }
    await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Run-outs']")).click();
    await driver.wait(async () => (await driver.findElements(By.css(".runout-row[data-card]"))).length > 0, 120_000).catch(() => {});
    const cards = await driver.executeScript(`return [...document.querySelectorAll(".runout-row[data-card]")].map((r) => r.dataset.card)`);
    check("the Run-outs view at a chance node lists the cards that can come", cards.length >= 40 && cards[0] === "As", `${cards.length}: ${cards.slice(0, 4)}`);
    await screenshot(driver, "runouts-list");
    await driver.findElement(button("Grid")).click();
    await screenshot(driver, "runouts-grid");
    await driver.findElement(button("List")).click();
    await driver.findElement(By.css(".runout-row[data-card='As']")).click();
    await driver.wait(async () => (await trailSteps(driver)).length === 3, 20_000).catch(() => {});
    const trail = await trailSteps(driver);
    check("a run-out row deals its card and shows Hands", trail.length === 3 && (await driver.findElements(By.css(".hands-view"))).length === 1, trail.join(" | "));
  }),

  step("compare", async ({ driver }) => {
    // A small river spot kept as the baseline, then Check locked at 100%: Compare sets the two side by side.
    await driver.findElement(button("Postflop")).click();
    const setup = await openExampleSetup(driver);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h7h4s");
    const ranges = await driver.executeScript(`
      const small = (t) => t.split(",").filter((h, i) => i % 25 === 0 && !/4s|Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 600).join(",");
      return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
    await pasteInto(driver, "setup-range-0", ranges[0]);
    await pasteInto(driver, "setup-range-1", ranges[1]);
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
    await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 10_000);
    await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Compare']")).click();
    await driver.findElement(button("Keep this solve as the baseline")).click();
    const head = await driver.wait(async () => {
      const found = await driver.findElements(By.css(".compare-head"));
      return found.length > 0 ? found[0].getText() : false;
    }, 20_000);
    check("keeping the solve names it after its iterations and the time", /^Comparing with this solve at [\d,]+ iterations, kept at \d\d:\d\d/.test(head), head);
    await driver.wait(async () => (await driver.findElements(By.css(".compare-values tbody tr"))).length === 2, 20_000);
    const before = await driver.executeScript(`return [...document.querySelectorAll(".compare-values tbody tr")].map((r) => r.cells[3].textContent)`);
    check("beside itself every change reads 0", before.every((t) => t === "0"), before.join("|"));
    const actions = (await driver.findElements(By.css(".actions .action"))).length;
    const solvedAt = iterationsOf(await statusText(driver));
    const locked = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      quorvantaTest.lockDecision([1, ...Array(${actions} - 1).fill(0)]).then(done, (e) => done(String(e)));`);
    check("locking Check at 100% counts one locked decision", locked === 1, String(locked));
    await driver.wait(async () => {
      const status = await statusText(driver);
      return /^(Stopped|Solved|Finished) /.test(status) && iterationsOf(status) > solvedAt;
    }, 180_000);
    await driver.wait(async () => {
      const play = await driver.executeScript(`return document.querySelector(".compare-play tbody tr")?.cells[2].textContent ?? ""`);
      return play === "100%";
    }, 60_000).catch(() => {});
    const changes = await driver.executeScript(`return [...document.querySelectorAll(".compare-values tbody tr")].map((r) => [r.cells[3].textContent, r.cells[3].className])`);
    check("Values here shows signed changes once Check is locked",
      changes.length === 2 && changes.some(([t]) => /^[+\u2212]\d/.test(t)) &&
      changes.every(([t, c]) => (t.startsWith("+") ? c.includes("good") : t.startsWith("\u2212") ? c.includes("warn") : true)), JSON.stringify(changes));
    const play = await driver.executeScript(`return [...document.querySelectorAll(".compare-play tbody tr")].map((r) => [...r.cells].map((c) => c.textContent.trim()).join(" "))`);
    check("How OOP plays shows Check at 100% now", play[0]?.startsWith("Check") && play[0].includes("100%"), play.join(" | "));
    await screenshot(driver, "compare");
    await driver.executeScript(`document.querySelector(".compare-hands")?.scrollIntoView()`);
    const moved = await driver.executeScript(`return document.querySelectorAll(".compare-hands tbody tr").length`);
    check("Hands that changed most lists up to 40 hands", moved > 0 && moved <= 40, String(moved));
    await screenshot(driver, "compare-hands");
    await driver.findElement(button("Clear the baseline")).click();
    await driver.wait(async () => (await driver.findElements(By.xpath("//h3[normalize-space(.)='Compare two solutions']"))).length === 1, 10_000);
    await driver.findElement(button("Preflop")).click();
  }),

  step("hand history", async ({ driver }) => {
    // The synthetic CO vs BB hand of the page's tests, pasted; its turn spot solved small; the hand-line steps followed.
    await driver.findElement(button("Postflop")).click();
    await openExampleSetup(driver);
    if (await setupOpen(driver)) await driver.actions().sendKeys(Key.ESCAPE).perform();
    const hand = /CO_VS_BB = `([^`]*)`/.exec(readFileSync(`${pageFolder}/src/handHistory/fixtures.ts`, "utf8"))[1];
    await fileMenuItem(driver, "From a hand history…");
    await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history"))).length > 0, 5_000);
    await driver.executeScript(`
      const box = document.querySelector("[role=dialog] textarea");
      box.value = arguments[0];
      box.dispatchEvent(new Event("input", { bubbles: true }));`, hand);
    const facts = () => driver.executeScript(`return Object.fromEntries([...document.querySelectorAll("[role=dialog] .hand-spot .fact")]
      .map((f) => [f.querySelector("dt").textContent, f.querySelector("dd").textContent]))`);
    const flop = await facts();
    const chips = (t) => Number(/^([0-9.]+) chips$/.exec(t ?? "")?.[1] ?? NaN);
    // Amounts come in the setup's chips per big blind: 7.5 and 96.5 big blinds.
    check("the pasted hand's flop spot: players, pot and stack in proportion, the preflop story",
      flop.Players === "BB (Fay) acts first, CO (Cid) second" && chips(flop.Pot) * 96.5 === chips(flop["Stack behind"]) * 7.5 &&
      flop.Before === "CO raises to 3.5, BB calls (sizes in big blinds)", JSON.stringify(flop));
    await screenshot(driver, "hand-history");
    await driver.findElement(dialogNamed("Spot from a hand history")).findElement(button("Turn")).click();
    await driver.findElement(dialogNamed("Spot from a hand history")).findElement(button("Set up this spot")).click();
    await openSetup(driver);
    const fields = await driver.executeScript(`return ["setup-board-text", "setup-pot", "setup-stack", "setup-bb", "setup-name-0", "setup-name-1"]
      .map((id) => document.getElementById(id).value)`);
    const bb = Number(fields[3]);
    check("Set up this spot fills board, pot, stack and names", fields[0] === "QsJd8h7c" && Number(fields[1]) === 17.5 * bb &&
      Number(fields[2]) === 91.5 * bb && fields[4] === "BB" && fields[5] === "CO", fields.join(","));
    const ranges = await driver.executeScript(`
      const small = (t) => t.split(",").filter((h) => !/Qs|Jd|8h|7c/.test(h.slice(0, 8))).slice(0, 800).join(",");
      return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
    await pasteInto(driver, "setup-range-0", ranges[0]);
    await pasteInto(driver, "setup-range-1", ranges[1]);
    await driver.findElement(dialogNamed("Spot setup")).findElement(button("Solve this spot")).click();
    await waitStatus(driver, new RegExp(FIGURES), 120_000);
    if (/^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
    const steps = () => driver.findElements(By.css(".hand-line .hand-steps button"));
    await driver.wait(async () => (await steps()).length === 4, 20_000);
    const texts = await Promise.all((await steps()).map((b) => b.getText()));
    check("the hand-line panel lists the turn's steps, the bet at the solve's size",
      texts[0] === "BB checks" && /^CO bets [0-9.]+ as (Bet \d+%|All-in)$/.test(texts[1]) && texts[3] === "CO folds", texts.join(" | "));
    const actor = (who) => By.xpath(`//div[@class='decision']/h3[normalize-space(.)='${who} to act']`);
    await (await steps())[1].click();
    await driver.wait(async () => (await driver.findElements(actor("CO"))).length > 0, 10_000);
    check("a step goes to where it was played and is marked current", (await (await steps())[1].getAttribute("aria-current")) === "step");
    await screenshot(driver, "hand-line");
    await (await steps())[0].click();
    await driver.wait(async () => (await driver.findElements(actor("BB"))).length > 0, 10_000);
    check("the first step goes back to the root", (await (await steps())[0].getAttribute("aria-current")) === "step");
    await driver.findElement(button("Forget the hand")).click();
    check("Forget the hand drops the panel", (await driver.findElements(By.css(".hand-line"))).length === 0);

    // Figures: the forum picture from the click to its bytes (fonts, drawing, PNG encoding), and a paste of 1,000 hands read.
    // The forum menu is Hands'; an earlier step may have left another view on screen.
    await driver.findElement(By.xpath("//div[@aria-label='Study view' and not(ancestor::main[@hidden])]/button[normalize-space(.)='Hands']")).click();
    await driver.wait(async () => (await driver.findElements(By.css("[title='Copy this decision for a forum post']"))).length > 0, 10_000);
    const picture = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const kept = { ...quorvantaFiles };
      let from = 0;
      quorvantaFiles.chooseSaveFile = async () => "/tmp/hand-line.png";
      quorvantaFiles.writeFile = async (_, blob) => {
        const ms = performance.now() - from;
        Object.assign(quorvantaFiles, kept);
        done({ ms, bytes: blob.size });
      };
      document.querySelector("[title='Copy this decision for a forum post']").click();
      requestAnimationFrame(() => {
        const save = [...document.querySelectorAll("button[role=menuitem]")].find((b) => b.querySelector("strong")?.textContent === "Save as a picture");
        from = performance.now();
        save.click();
      });`);
    console.log(`INFO forum picture, click to PNG bytes (draw at 1,920 px and encode): ${picture.ms.toFixed(1)} ms, ${picture.bytes} bytes`);
    await fileMenuItem(driver, "From a hand history…");
    await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history"))).length > 0, 5_000);
    const paste = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const box = document.querySelector("[role=dialog] textarea");
      box.value = Array.from({ length: 1000 }, () => arguments[0]).join("\\n\\n");
      const from = performance.now();
      box.dispatchEvent(new Event("input", { bubbles: true }));
      const wait = () => /of 1,000/.test(document.querySelector(".hand-pick")?.textContent ?? "") ? done(performance.now() - from) : requestAnimationFrame(wait);
      wait();`, hand);
    console.log(`INFO a paste of 1,000 hands, read and listed: ${paste.toFixed(1)} ms`);
    check("a paste of 1,000 hands lists them all", paste > 0);
    await driver.findElement(dialogNamed("Spot from a hand history")).findElement(button("Cancel")).click();
  }),
  step("hand history file of 25,000 hands", async ({ driver }) => {
    // A file as large as the dialog's own limit allows in practice (25,000 hands, 21 MB), opened through the host's
    // file services (answered here in the page), then five keys typed in the text box, which replace it.
    await driver.findElement(button("Postflop")).click();
    const hand = /CO_VS_BB = `([^`]*)`/.exec(readFileSync(`${pageFolder}/src/handHistory/fixtures.ts`, "utf8"))[1];
    const mib = (list) => list.map((k) => `${(k / 1024).toFixed(0)} MiB`).join("+");
    const rssBefore = webProcessRss();
    await inPage(driver, (hand) => {
      const text = Array.from({ length: 25_000 }, (_, i) => hand.replace("#240001", `#${240_001 + i}`)).join("\n\n");
      const bytes = new TextEncoder().encode(text);
      const files = window.quorvantaFiles;
      window.quorvantaKeptFiles = { ...files };
      window.quorvantaFileBytes = bytes.length;
      files.chooseOpenFile = async () => "/tmp/hands.txt";
      files.readFile = async (_, offset, most) => bytes.slice(offset, offset + most);
    }, hand);
    await driver.sleep(2_000);
    const rssMade = webProcessRss();
    await fileMenuItem(driver, "From a hand history…");
    const dialog = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history")))[0], 5_000);
    const opened = Date.now();
    await dialog.findElement(button("Open a file…")).click();
    const listed = () => inPage(driver, () => document.querySelector("[role=dialog] .hand-pick")?.textContent ?? "");
    await driver.wait(async () => /of 25,000/.test(await listed()), 120_000).catch(() => {});
    const openMs = Date.now() - opened;
    await inPage(driver, () => {
      Object.assign(window.quorvantaFiles, window.quorvantaKeptFiles);
      delete window.quorvantaKeptFiles;
    });
    const look = () => inPage(driver, () => ({
      entries: document.querySelectorAll("[role=dialog] .hand-list [role=listitem]").length,
      elements: document.getElementsByTagName("*").length,
      box: document.querySelector("[role=dialog] textarea")?.value.length ?? -1,
      held: document.querySelector("[role=dialog] .held-file")?.textContent ?? "",
      pot: [...document.querySelectorAll("[role=dialog] .hand-spot .fact")].find((f) => f.querySelector("dt")?.textContent === "Pot")?.querySelector("dd")?.textContent ?? null,
    }));
    const seen = await look();
    check("a file of 25,000 hands is listed, its entries drawn only where the list shows them",
      /of 25,000/.test(await listed()) && seen.entries > 0 && seen.entries <= 40 && /^[0-9.]+ chips$/.test(seen.pot ?? ""), JSON.stringify(seen));
    // Editing a text area of 20 MB took WebKit 15 s a key on a loaded machine; the box is left empty and says so.
    check("the file stays out of the text box, which says it is open", seen.box === 0 && /^hands\.txt \(19\.5 MB\) is open but not shown/.test(seen.held),
      JSON.stringify(seen));
    const rssOpen = webProcessRss();
    await screenshot(driver, "hand-history-file-1440");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "hand-history-file-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    // Each key: from the key going down to the input event (the web view's editing), and on to the frame after
    // the page has read the box again.
    await inPage(driver, () => {
      const box = document.querySelector("[role=dialog] textarea");
      window.quorvantaKeyMs = [];
      let down = 0;
      box.addEventListener("keydown", () => { down = performance.now(); });
      box.addEventListener("input", () => {
        const at = performance.now();
        requestAnimationFrame(() => setTimeout(() => window.quorvantaKeyMs.push([at - down, performance.now() - at])));
      }, { capture: true });
      box.focus();
    });
    for (const key of "abcde") {
      const before = await inPage(driver, () => window.quorvantaKeyMs.length);
      await driver.actions().sendKeys(key).perform();
      await driver.wait(async () => (await inPage(driver, () => window.quorvantaKeyMs.length)) > before, 60_000).catch(() => {});
    }
    const keyMs = await inPage(driver, () => window.quorvantaKeyMs);
    const typed = await look();
    check("keys typed in the box replace the file", keyMs.length === 5 && typed.box === 5 && typed.held === "" && typed.entries === 0,
      `${JSON.stringify(typed)}; ${keyMs.length} keys`);
    const rssTyped = webProcessRss();
    await dialog.findElement(button("Cancel")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Spot from a hand history"))).length === 0, 10_000);
    // The web view collects its garbage on its own time: the lowest size over the next 30 s.
    let rssClosed = webProcessRss();
    const total = (list) => list.reduce((a, b) => a + b, 0);
    for (let i = 0; i < 15; i++) {
      await driver.sleep(2_000);
      const now = webProcessRss();
      if (total(now) < total(rssClosed)) rssClosed = now;
    }
    console.log(`INFO hand-history file of 25,000 hands (${await inPage(driver, () => window.quorvantaFileBytes)} bytes): listed in ${openMs} ms; ` +
      `keys ${keyMs.map(([edit, page]) => `${edit.toFixed(0)}+${page.toFixed(0)}`).join(", ")} ms (key down to input + input to the frame after); ${seen.elements} elements open; ` +
      `web process ${mib(rssBefore)} before, ${mib(rssMade)} with the file's bytes made in the page, ${mib(rssOpen)} open, ${mib(rssTyped)} after five keys, ${mib(rssClosed)} at the lowest in the 30 s after closing`);
  }),
];
