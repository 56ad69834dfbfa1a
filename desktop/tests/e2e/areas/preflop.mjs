// The Preflop workspace: a heads-up solve, its saved solves and warm starts, a flop handed over to Postflop,
// and MonkerSolver preflop saves read and shown.
import { copyFileSync, mkdirSync, readFileSync, rmSync, readdirSync, writeFileSync } from "node:fs";
import { button, By, canonical, check, defaultPreflopFolder, dialogNamed, directPreflopRate, enginePids, HEADS_UP_PREFLOP, headsUpPreflopSolve, Key, inPage, limpedFlopFromFile, loadStretch, monkerSaves, movedPreflopFolder, quickHeadsUpSetup, sampleSeconds, screenshot, setupError, setupFields, sharedMade, step, texts, typeInto, webProcessPss, webProcessRss } from "../harness.mjs";

// Picks the imported save in the Preflop pane's "Compare with" and waits for its verdict; returns a reader of the verdict.
async function compareWithImported(driver) {
  // Found and picked in one in-page step: the pane may redraw the select between a driver's find and a script.
  await driver.wait(() => driver.executeScript(`
    const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
    if (!select || ![...select.options].some((o) => o.value === "imported")) return false;
    select.value = "imported";
    select.dispatchEvent(new Event("change", { bubbles: true }));
    return true;`), 20_000);
  // Read in one in-page step too: the controls are drawn again as the comparison comes in.
  const compared = () => driver.executeScript(`return document.querySelector("main[aria-label='Preflop'] .compare-controls")?.innerText.replace(/\\s+/g, " ") ?? ""`);
  await driver.wait(async () => /of hands played differently/.test(await compared()), 30_000).catch(() => {});
  return compared;
}

export default [
  step("spot from a preflop solution", async ({ driver }) => {
    // A synthetic MonkerSolver save (written by Vitest into the folder the host grants reads in), and a cut copy.
    const folder = await monkerSaves();
    const good = `${folder}/newer-deflated.mkr`;
    const whole = readFileSync(good);
    writeFileSync(`${folder}/cut.mkr`, whole.subarray(0, whole.length >> 1));
    await driver.findElement(button("Postflop")).click();
    const { setup, fields } = await limpedFlopFromFile(driver, good, "BTN", "preflop-import");
    check("the dialog fills the setup with the line's pot, stack and names", fields === "2,99,1,BB,BTN", fields);
    const counts = await Promise.all((await setup.findElements(By.css(".range-count"))).map((e) => e.getText()));
    check("the dialog fills both ranges", counts.length === 2 && counts.every((c) => /^[0-9,]+ hands$/.test(c)), counts.join(" | "));
    check("the dialog closed on the hand-over", (await driver.findElements(dialogNamed("Spot from a preflop solution"))).length === 0);
    await screenshot(driver, "preflop-import-setup");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.executeScript("quorvantaTest.openPreflopImport(arguments[0])", `${folder}/cut.mkr`);
    const alert = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog']//*[@role='alert']")))[0], 20_000);
    const said = await alert.getText();
    // Cut in half, the archive has lost its directory at the end: the reader's reason follows the file's name.
    check("a cut save gives the file's name and the reader's reason", said.startsWith("cut.mkr could not be opened. ") && said.length > 30, said);
    check("a cut save offers nothing else", (await driver.findElements(button("Set up this spot"))).length === 0);
    await screenshot(driver, "preflop-import-cut");
    await driver.findElement(dialogNamed("Spot from a preflop solution")).findElement(button("Cancel")).click();
    await driver.findElement(button("Preflop")).click();
  }),

  step("preflop warm start and folder", async ({ driver }) => {
    // Runs after "saved solves" and "three-way", whose dialogs take the first answers of this window
    // (E2E_ONLY="saved solves,three-way,preflop warm start"). The moved folder lies below the data folder,
    // where the host lets the page read the saved file for "Spot from a preflop solution".
    rmSync(movedPreflopFolder, { recursive: true, force: true });
    mkdirSync(movedPreflopFolder, { recursive: true });
    // 25 bb, so the "preflop workspace" step's 20 bb game is a new solve.
    const { pane, drawer } = await quickHeadsUpSetup(driver, "25");
    await drawer.findElement(button("Solve this spot")).click();
    const word = () => pane.findElement(By.css(".status-word")).getText();
    const detail = async () => (await pane.findElements(By.css(".status-detail")))[0]?.getText() ?? "";
    await driver.wait(async () => /^[1-9][0-9,]* iterations/.test(await detail()), 120_000);
    await pane.findElement(button("Stop")).click();
    await driver.wait(async () => (await word()) === "Stopped", 30_000);
    const openSaved = async () => {
      await pane.findElement(button("File")).click();
      await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
      return driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
    };
    // The folder is cut short on screen; its title holds all of it.
    const folderText = (dialog) => dialog.findElement(By.css(".saved-folder")).getAttribute("title");

    let dialog = await openSaved();
    await dialog.findElement(button("Change…")).click();
    await driver.wait(async () => (await folderText(dialog)) === movedPreflopFolder, 20_000).catch(() => {});
    check("Change… moves the saved solves to the chosen folder", (await folderText(dialog)) === movedPreflopFolder, await folderText(dialog));
    check("the new folder lists nothing yet", (await dialog.getText()).includes("None yet."));
    await typeInto(driver, await dialog.findElement(By.xpath(".//input[@aria-label='Name to save under']")), "Warm check");
    await dialog.findElement(By.xpath(".//button[normalize-space(.)='Save' or normalize-space(.)='Replace']")).click();
    const entry = await driver.wait(async () => (await dialog.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Warm check']]")))[0], 120_000).catch(() => undefined);
    const file = readdirSync(movedPreflopFolder).find((f) => f.endsWith(".qvpf"));
    check("the save is listed and written in the chosen folder", entry !== undefined && file !== undefined, `${file} ${(await dialog.getText()).slice(0, 200)}`);
    await screenshot(driver, "preflop-moved-folder");

    // Start from this: the same spot, warm-started from the save.
    await entry.findElement(button("Start from this")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 20_000).catch(() => {});
    await driver.wait(async () => (await detail()).includes("started from Warm check"), 60_000).catch(() => {});
    check("Start from this solves again from the save", (await detail()).includes("started from Warm check") && ["Solving", "Stopping", "Stopped"].includes(await word()), `${await word()} ${await detail()}`);
    await screenshot(driver, "preflop-warm-start");
    if ((await word()) === "Solving") await pane.findElement(button("Stop")).click();
    await driver.wait(async () => (await word()) === "Stopped", 30_000).catch(() => {});

    // Graphs and Breakdown of the solve, with the equities the engine works out for them.
    await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Graphs']")).click();
    const equityLine = async () => (await pane.findElement(By.xpath(".//div[@class='fact'][dt[starts-with(normalize-space(.), 'SB equity')]]/dd")).getText());
    await driver.wait(async () => /^[0-9.]+%$/.test(await equityLine()), 60_000).catch(() => {});
    check("Graphs loads the equities and the values panel shows SB's", /^[0-9.]+%$/.test(await equityLine()), await equityLine());
    const charts = await Promise.all((await pane.findElements(By.css(".preflop-graphs svg[role='img']"))).map((e) => e.getAttribute("aria-label")));
    check("Graphs draws the mix, equity and EV charts", charts.length === 3 && /^Equity\. SB averages [0-9.]+%, BB averages/.test(charts[1] ?? ""), charts.join(" | "));
    await screenshot(driver, "preflop-graphs");
    await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Breakdown']")).click();
    const cards = await driver.wait(async () => {
      const found = await Promise.all((await pane.findElements(By.css(".preflop-breakdown section h3"))).map((e) => e.getText()));
      const fair = (await pane.findElements(By.xpath(".//p[contains(., 'a fair share is 50%')]"))).length > 0;
      return fair && found.length === 6 ? found : null;
    }, 30_000).catch(() => null);
    check("Breakdown shows its six cards, equity among them", cards !== null, String(cards));
    await screenshot(driver, "preflop-breakdown");
    await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Hands']")).click();

    // Back to the folder the later steps use.
    dialog = await openSaved();
    await dialog.findElement(button("Change…")).click();
    await driver.wait(async () => (await folderText(dialog)) === defaultPreflopFolder, 20_000).catch(() => {});
    check("and back to the first folder", (await folderText(dialog)) === defaultPreflopFolder, await folderText(dialog));
    await dialog.findElement(By.xpath(".//button[@aria-label='Close']")).click();

    // The engine's own save read by the page in "Spot from a preflop solution", and a cut copy of it.
    const saved = `${movedPreflopFolder}/${file}`;
    const whole = readFileSync(saved);
    writeFileSync(`${movedPreflopFolder}/cut.qvpf`, whole.subarray(0, whole.length >> 1));
    await driver.findElement(button("Postflop")).click();
    const { fields } = await limpedFlopFromFile(driver, saved, "SB", "preflop-import-qvpf");
    check("a .qvpf saved by the engine fills the setup with the line's pot, stack and names", fields === "2,24,1,BB,SB", fields);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.executeScript("quorvantaTest.openPreflopImport(arguments[0])", `${movedPreflopFolder}/cut.qvpf`);
    const alert = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog']//*[@role='alert']")))[0], 20_000);
    const said = await alert.getText();
    // Cut in half, the save has lost the book at its end.
    check("a cut .qvpf gives the file's name and the reader's sentence",
      said === "cut.qvpf could not be opened. It was saved before saves held their ranges. Open it on the Preflop tab and save it again.", said);
    check("a cut .qvpf offers nothing else", (await driver.findElements(button("Set up this spot"))).length === 0);
    await screenshot(driver, "preflop-import-qvpf-cut");
    await driver.findElement(dialogNamed("Spot from a preflop solution")).findElement(button("Cancel")).click();
    await driver.findElement(button("Preflop")).click();
  }, { answers: [movedPreflopFolder, defaultPreflopFolder] }),

  step("preflop workspace", async ({ driver }) => {
    const { pane, drawer } = await quickHeadsUpSetup(driver);
    await screenshot(driver, "preflop-setup");
    await drawer.findElement(button("Solve this spot")).click();
    const word = () => pane.findElement(By.css(".status-word")).getText();
    const iterations = async () => {
      const detail = await pane.findElements(By.css(".status-detail"));
      const m = detail.length ? (await detail[0].getText()).match(/^([0-9,]+) iterations/) : null;
      return m ? Number(m[1].replaceAll(",", "")) : 0;
    };
    await driver.wait(async () => (await pane.findElements(By.css(".hand-column"))).length >= 2, 120_000);
    check("a heads-up 20 bb Quick game solves", (await word()) === "Solving", await word());
    sharedMade(HEADS_UP_PREFLOP, pane, { inWindow: true });
    const first = await iterations();
    await driver.wait(async () => (await iterations()) > first, 30_000).catch(() => {});
    const later = await iterations();
    check("iterations rise", later > first, `${first} then ${later}`);
    // The page's rate at the root: the iteration count each time the status line changes, that is at the end
    // of a slice and the view's refresh after it, from the first change to the last.
    const pageSlices = await driver.executeAsyncScript(`
      const [sampleMs, done] = arguments;
      const seen = [];
      const read = () => {
        const m = document.querySelector("main[aria-label='Preflop'] .status-detail")?.textContent.trim().match(/^([0-9,]+) iterations/);
        return m ? Number(m[1].replaceAll(",", "")) : -1;
      };
      let last = read();
      const started = performance.now();
      const timer = setInterval(() => {
        const now = read();
        if (now !== last) seen.push([performance.now(), now]);
        last = now;
        // One iteration of this game may take longer than a slice: wait for a few of them.
        const spent = performance.now() - started;
        if ((spent > sampleMs && seen.length >= 3) || spent > 45000) { clearInterval(timer); done(seen); }
      }, 10);`, 1000 * sampleSeconds(15));
    const pagePreflopRate = pageSlices.length >= 2
      ? (pageSlices.at(-1)[1] - pageSlices[0][1]) / ((pageSlices.at(-1)[0] - pageSlices[0][0]) / 1000) : NaN;
    const pageGaps = pageSlices.slice(1).map(([t], i) => Math.round(t - pageSlices[i][0]));
    const heads = await Promise.all((await pane.findElements(By.css(".hand-column"))).map((c) => c.getAttribute("aria-label")));
    check("Hands shows one column per action", heads[0] === "Fold" && heads.some((h) => /^Raise to |^All-in$/.test(h)), heads.join(", "));
    const rows = await pane.findElements(By.css(".hand-column .hand-row[role='listitem']"));
    check("the columns list hands", rows.length > 0, String(rows.length));
    await screenshot(driver, "preflop-solving");

    const raise = await pane.findElement(By.xpath(".//button[starts-with(@title, 'Follow Raise to')]"));
    const raiseText = (await raise.getAttribute("title")).slice("Follow ".length);
    await raise.click();
    const steps = async () => Promise.all((await pane.findElements(By.css(".trail .trail-step"))).map((e) => e.getText()));
    await driver.wait(async () => (await steps()).length === 1, 20_000);
    check("following a raise puts it on the line", (await steps())[0] === `SB ${raiseText}`, (await steps()).join(" | "));
    await driver.wait(async () => (await pane.findElements(By.xpath(".//h3[b='BB']"))).length === 1, 20_000).catch(() => {});
    check("the big blind acts after the raise", (await pane.findElements(By.xpath(".//h3[b='BB']"))).length === 1);
    await screenshot(driver, "preflop-followed");
    const filterBox = await pane.findElement(By.xpath(".//input[@aria-label='Filter hands']"));
    await filterBox.click();
    await filterBox.sendKeys("AA", Key.BACK_SPACE);
    check("Backspace in the filter box edits the text", (await filterBox.getAttribute("value")) === "A" && (await steps()).length === 1);
    await filterBox.sendKeys(Key.BACK_SPACE);
    await driver.executeScript("document.activeElement?.blur()");
    await driver.actions().sendKeys(Key.BACK_SPACE).perform();
    await driver.wait(async () => (await steps()).length === 0, 10_000).catch(() => {});
    check("Backspace steps back to the start", (await steps()).length === 0, (await steps()).join(" | "));

    await driver.wait(async () => (await pane.findElements(By.xpath(".//h3[b='SB']"))).length === 1, 20_000).catch(() => {});
    // Exports go through the page's two file calls, answered here.
    await driver.executeScript(`
      window.quorvantaWritten = [];
      window.quorvantaKept = { ...quorvantaFiles };
      quorvantaFiles.chooseSaveFile = async (name) => "/tmp/" + name;
      quorvantaFiles.writeFile = async (path, blob) => { window.quorvantaWritten.push([path, await blob.text()]); };`);
    for (const value of ["ppt:all", "csv:all"]) {
      await driver.executeScript(`
        const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Export a range']");
        select.value = arguments[0];
        select.dispatchEvent(new Event("change", { bubbles: true }));`, value);
    }
    await driver.wait(async () => (await driver.executeScript("return window.quorvantaWritten.length")) === 2, 60_000).catch(() => {});
    const written = await driver.executeScript("return window.quorvantaWritten");
    await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");
    const [ppt, csv] = written ?? [];
    // At the start of the hand every hand reaches the small blind's decision: all 270,725 at full weight.
    const pptEntries = ppt ? ppt[1].split(",") : [];
    check("the PPT export of the whole range is every hand at 100",
      ppt?.[0] === "/tmp/SB range.txt" && pptEntries.length === 270_725 && pptEntries.every((e) => /^([2-9TJQKA][cdhs]){4}@100$/.test(e)),
      `${ppt?.[0]} ${pptEntries.length} ${pptEntries.slice(0, 2).join(",")}`);
    const csvLines = csv ? csv[1].trimEnd().split("\n") : [];
    check("the CSV export of the whole range is every hand at weight 1 with its EV",
      csv?.[0] === "/tmp/SB range.csv" && csvLines.length === 270_725 && csvLines.every((l) => /^([2-9TJQKA][cdhs]){4},1,-?[0-9]+\.[0-9]{4}$/.test(l)),
      `${csv?.[0]} ${csvLines.length} ${csvLines.slice(0, 2).join(" | ")}`);
    const exported = await pane.findElements(By.css(".export-result"));
    check("the export says where it went", exported.length > 0 && (await exported[0].getText()) === "Saved to /tmp/SB range.csv");

    await pane.findElement(button("Stop")).click();
    await driver.wait(async () => (await word()) === "Stopped", 30_000);
    // The same game driven over the engine's stdin with the page idle (the machine is shared: figures only).
    const { config: preflopConfig, threads: preflopThreads } = await driver.executeScript("return quorvantaTest.preflop.solving()");
    const directPreflop = await directPreflopRate(preflopConfig, preflopThreads, sampleSeconds(15));
    console.log(`INFO preflop heads-up 20 bb Quick on ${preflopThreads} threads, 1,000 ms slices: page-driven ` +
      `${Math.round(pagePreflopRate * 60)} iterations/min (status changes ${pageGaps.join(", ")} ms apart), engine over stdin ` +
      `${Math.round(directPreflop * 60)} iterations/min (${((100 * pagePreflopRate) / directPreflop).toFixed(1)}%)`);
    // What the page holds once it has read the class table and the hands of every class.
    const heapBefore = webProcessRss();
    const held = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const heap = () => performance.memory?.usedJSHeapSize ?? null;
        const before = heap();
        const started = performance.now();
        const classes = await quorvantaTest.preflop.engine.classes();
        const combos = await quorvantaTest.preflop.engine.combos();
        window.quorvantaHeld = [classes, combos];
        done({ ms: performance.now() - started, count: classes.count, classBytes: classes.cards.length + classes.size.length,
          comboBytes: combos.length, heapBefore: before, heapAfter: heap() });
      })().catch((e) => done({ error: String(e) }));`);
    await driver.sleep(500);
    const heapAfter = webProcessRss();
    const mib = (list) => list.map((k) => `${(k / 1024).toFixed(1)}`).join("+");
    console.log(`INFO preflop class table (${held.count} classes, ${held.classBytes} bytes) and combos (${held.comboBytes} bytes) ` +
      `read in ${held.ms?.toFixed(0)} ms: web process RSS ${mib(heapBefore)} MiB before, ${mib(heapAfter)} MiB after; ` +
      `performance.memory ${held.heapBefore === null ? "not offered by this web view" : `${held.heapBefore} -> ${held.heapAfter} bytes`}${held.error ? `; ${held.error}` : ""}`);
    await driver.executeScript("delete window.quorvantaHeld");
    const keep = () => pane.findElement(button("Keep solving"));
    check("after Stop, Keep solving is on", await (await keep()).isEnabled());
    await pane.findElement(button("Edit spot")).click();
    const stack = await pane.findElement(By.id("pf-stack"));
    await typeInto(driver, stack, "25");
    await driver.wait(async () => !(await (await keep()).isEnabled()), 5_000).catch(() => {});
    check("a changed stack turns Keep solving off, with its tooltip",
      !(await (await keep()).isEnabled()) && (await (await keep()).getAttribute("title")) === "The setup has changed: solve it from the setup panel");
    await screenshot(driver, "preflop-changed");
    await typeInto(driver, stack, "20");
    await driver.wait(async () => (await keep()).isEnabled(), 5_000).catch(() => {});
    check("changing it back turns Keep solving on again", await (await keep()).isEnabled());
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    // The saved-solves dialog from the File menu: it lists the folder, or tells why it cannot.
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
    const saved = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
    const savedText = await saved.getText();
    check("the saved-solves dialog opens with its two sections", savedText.includes("Save this solve") && savedText.includes("Open"), savedText.slice(0, 200));
    // Save, see it listed, compare with it (read by the page through the engine in ranges), reopen it.
    await typeInto(driver, await saved.findElement(By.xpath(".//input[@aria-label='Name to save under']")), "Tiny check");
    await saved.findElement(By.xpath(".//button[normalize-space(.)='Save' or normalize-space(.)='Replace']")).click();
    const entryNamed = async () => (await saved.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Tiny check']]")))[0];
    const listed = await driver.wait(entryNamed, 120_000).catch(() => undefined);
    check("a saved solve is listed", listed !== undefined, (await saved.getText()).slice(0, 300));
    await screenshot(driver, "preflop-saved-solves");
    await saved.findElement(By.xpath(".//button[@aria-label='Close']")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 5_000).catch(() => {});
    await driver.executeScript(`
      const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
      select.value = "saved:Tiny check";
      select.dispatchEvent(new Event("change", { bubbles: true }));`);
    const compareText = () => pane.findElement(By.css(".compare-controls")).getText();
    await driver.wait(async () => / of hands played differently/.test(await compareText()) || /could not be read/.test(await compareText()), 60_000).catch(() => {});
    const compared = await compareText();
    // The same solve on both sides: nothing is played differently.
    check("the solve compares with its own save", /against .* here; 0\.0% of hands played differently/.test(compared), compared);
    await screenshot(driver, "preflop-compare-saved");
    // The list says what it is for beside it, also at the smallest window.
    check("the Compare with list shows its label", compared.startsWith("Compare with "), compared.slice(0, 60));
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "preflop-compare-saved-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
    const reopened = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
    const entry = await driver.wait(async () => (await reopened.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Tiny check']]")))[0], 10_000);
    await entry.findElement(By.xpath(".//button[normalize-space(.)='Open']")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 120_000).catch(() => {});
    await driver.wait(async () => (await pane.findElements(By.css(".hand-column"))).length >= 2, 60_000).catch(() => {});
    const openedDetail = (await pane.findElements(By.css(".status-detail")))[0];
    check("a reopened save shows its play and can be solved further",
      (await driver.findElements(dialogNamed("Saved solves"))).length === 0 && (await (await keep()).isEnabled()) && openedDetail !== undefined,
      openedDetail ? await openedDetail.getText() : "no status");
    await screenshot(driver, "preflop-reopened");
    // Two presses delete it.
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
    const listing = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
    const gone = await driver.wait(async () => (await listing.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Tiny check']]")))[0], 10_000);
    await gone.findElement(By.xpath(".//button[normalize-space(.)='Delete']")).click();
    await gone.findElement(By.xpath(".//button[normalize-space(.)='Delete for good?']")).click();
    await driver.wait(async () => (await listing.findElements(By.css(".saved-entry"))).length === 0, 10_000).catch(() => {});
    check("two presses delete a saved solve", (await listing.findElements(By.css(".saved-entry"))).length === 0);
    await listing.findElement(By.xpath(".//button[@aria-label='Close']")).click();

    // A lost engine mid-solve: the failure text with its advice, and a new solve then works.
    await (await keep()).click();
    await driver.wait(async () => (await word()) === "Solving", 20_000);
    const before = enginePids();
    // Every engine of this window goes, the preflop endpoint's among them; the others start again on their own.
    for (const pid of before) process.kill(pid, "SIGKILL");
    const banner = await driver.wait(async () => (await pane.findElements(By.css(".banner")))[0], 30_000);
    const bannerText = (await banner.getText()).replace(/\s*✕$/, "");
    check("a killed engine shows the failure text exactly", bannerText ===
      "The preflop engine stopped, most likely for want of memory. Try lower textures, fewer players to a flop or a smaller stack.", bannerText);
    await screenshot(driver, "preflop-lost-engine");
    await pane.findElement(button("Edit spot")).click();
    await driver.wait(async () => (await pane.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 60_000).catch(() => {});
    await pane.findElement(By.xpath(".//aside[@aria-label='Spot setup']")).findElement(button("Solve this spot")).click();
    const again = await driver.wait(async () => (await word()) === "Solving" && (await pane.findElements(By.css(".hand-column"))).length >= 2, 120_000).catch(() => false);
    check("a new solve then works", again === true, await word());
    await pane.findElement(button("Stop")).click();
    await driver.wait(async () => (await word()) === "Stopped", 30_000).catch(() => {});
    await screenshot(driver, "preflop-after-restart");
  }),

  step("flop from a preflop line", async ({ driver }) => {
    await headsUpPreflopSolve(driver);
    // The heads-up 20 bb solve of the step before: the small blind limps, the big blind's check goes to the flop.
    await driver.findElement(button("Preflop")).click();
    const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
    const limp = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Follow Call']")))[0], 30_000);
    await limp.click();
    const toFlop = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Pick a flop and solve it from this line']")))[0], 20_000);
    await toFlop.click();
    const panel = await driver.wait(async () => (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0], 20_000);
    await driver.wait(async () => (await panel.findElements(By.css(".fact"))).length >= 4, 20_000).catch(() => {});
    const facts = await panel.findElement(By.css(".facts")).getText();
    check("the flop panel shows the limped pot and the stack behind", /Pot\s*2 bb/.test(facts) && /Behind\s*19 bb/.test(facts), facts.replaceAll("\n", " "));
    for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) await panel.findElement(By.xpath(`.//button[@aria-label='${name}']`)).click();
    await screenshot(driver, "preflop-flop-panel");
    await panel.findElement(By.xpath(".//button[starts-with(normalize-space(.), 'Open ') and contains(., 'in Postflop')]")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 20_000);
    // The setup opens once the line's ranges have been handed over, with its spot in it.
    await driver.wait(async () => (await setupFields(driver)) === "2,19,1,BB,SB", 30_000).catch(() => {});
    const fields = await setupFields(driver);
    check("the flop panel fills Postflop's setup with the line's pot, stack and names", fields === "2,19,1,BB,SB", fields);
    const counts = await texts(driver, "[role='dialog'][aria-label='Spot setup'] .range-count");
    check("the flop panel fills both ranges", counts.length === 2 && counts.every((c) => /^[0-9,]+ hands$/.test(c) && c !== "0 hands"), counts.join(" | "));
    // Whole-deck ranges of megabytes: laid out, their boxes held the page for minutes on a busy machine.
    const folded = await texts(driver, "[role='dialog'][aria-label='Spot setup'] .range-folded");
    check("ranges too long to lay out stay folded in their boxes", folded.length === 2 && folded.every((t) => /^This range is [0-9,]+ characters long/.test(t)),
      folded.join(" | "));
    await screenshot(driver, "preflop-flop-handed-over");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await driver.executeScript("document.getElementById('setup-ranges')?.scrollIntoView()");
    await screenshot(driver, "preflop-flop-folded-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.findElement(button("Preflop")).click();
  }),

  step("hand-overs from a preflop line", async ({ driver }) => {
    await headsUpPreflopSolve(driver);
    // Recorded in the page from here on: each JSON text of over a megabyte written on its thread, and what the
    // setup holds each time it appears.
    await inPage(driver, () => {
      const seen = { bigJson: 0, open: false, setups: [] };
      window.quorvantaHandOvers = seen;
      const stringify = JSON.stringify;
      JSON.stringify = function (...args) {
        const out = stringify.apply(this, args);
        if (typeof out === "string" && out.length > 1_000_000) seen.bigJson += 1;
        return out;
      };
      new MutationObserver(() => {
        const setup = document.querySelector("[role='dialog'][aria-label='Spot setup']");
        if ((setup !== null) === seen.open) return;
        seen.open = setup !== null;
        if (setup) {
          seen.setups.push({
            folded: setup.querySelectorAll(".range-folded").length,
            longest: Math.max(0, ...[...setup.querySelectorAll("textarea")].map((t) => t.value.length)),
          });
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    await driver.findElement(button("Preflop")).click();
    const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
    const webPss = () => webProcessPss().reduce((a, b) => a + b, 0) / 1024;
    const pss = [];
    for (let n = 1; n <= 3; n++) {
      let panel = (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0];
      if (!panel) {
        const limp = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Follow Call']")))[0], 30_000);
        await limp.click();
        const toFlop = await driver.wait(async () => (await pane.findElements(By.xpath(".//button[@class='action' and @title='Pick a flop and solve it from this line']")))[0], 20_000);
        await toFlop.click();
        panel = await driver.wait(async () => (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0], 20_000);
        await driver.wait(async () => (await panel.findElements(By.css(".fact"))).length >= 4, 20_000).catch(() => {});
      }
      const open = By.xpath(".//button[starts-with(normalize-space(.), 'Open ') and contains(., 'in Postflop')]");
      if ((await panel.findElements(open)).length === 0) {
        for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) await panel.findElement(By.xpath(`.//button[@aria-label='${name}']`)).click();
      }
      await panel.findElement(open).click();
      await driver.wait(async () => (await setupFields(driver)) === "2,19,1,BB,SB" &&
        (await texts(driver, "[role='dialog'][aria-label='Spot setup'] .range-count")).every((c) => /^[0-9,]+ hands$/.test(c) && c !== "0 hands"), 60_000).catch(() => {});
      // The lowest over 10 s: the web view collects its garbage on its own time.
      let low = webPss();
      for (let t = 0; t < 5; t++) {
        await driver.sleep(2_000);
        low = Math.min(low, webPss());
      }
      pss.push(low);
      if (n < 3) {
        await driver.actions().sendKeys(Key.ESCAPE).perform();
        await driver.findElement(button("Preflop")).click();
      }
    }
    const seen = await inPage(driver, () => ({ ...window.quorvantaHandOvers, setups: [...window.quorvantaHandOvers.setups] }));
    const shown = seen.setups.map((s) => `${s.folded} folded, longest text ${s.longest}`).join("; ");
    check("each hand-over's setup appears once, already holding the line's ranges folded (the spot it replaces is not laid out first)",
      seen.setups.length === 3 && seen.setups.every((s) => s.folded === 2 && s.longest === 0), shown);
    check("no hand-over writes a megabyte of JSON on the page's own thread", seen.bigJson === 0, `${seen.bigJson} such texts`);
    // The last setup holds the line's spot only: no refusal of a spot asked for before (an earlier step's).
    const leftOver = await setupError(driver);
    check("a handed-over spot's setup shows no refusal of the spot before it", leftOver === null, String(leftOver));
    check("the hand-off itself is let go once Postflop holds it", (await driver.executeScript("return quorvantaTest.handOffHeld?.() ?? null")) === false);
    check("a third hand-over of the same line keeps the web process within 100 MiB of the second",
      pss.length === 3 && pss[2] - pss[1] < 100, pss.map((p) => `${p.toFixed(0)} MiB`).join(" / "));
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await driver.executeScript("document.getElementById('setup-ranges')?.scrollIntoView()");
    await screenshot(driver, "preflop-hand-overs-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await screenshot(driver, "preflop-hand-overs");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.findElement(button("Preflop")).click();
  }),

  step("monker saves", async ({ driver }) => {
    // The saves Vitest wrote, and what Node reads in them: the page reads each through the host's ranged reads and
    // the web view's own "deflate-raw" and "deflate" streams, and must tell the same.
    const folder = await monkerSaves();
    const expected = JSON.parse(readFileSync(`${folder}/expected.json`, "utf8"));
    const rows = [];
    for (const [name, want] of Object.entries(expected)) {
      const got = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        quorvantaTest.summarizeMonkerSave(arguments[0]).then(done, (e) => done({ thrown: String(e) }));`, `${folder}/${name}`);
      const same = canonical(got) === canonical(want);
      check(`the window reads ${name} as Node does`, same, same ? "" : canonical(got).slice(0, 400));
      rows.push(`${same ? "same" : "DIFFERENT"}  ${name}: ${"refusal" in got ? got.refusal :
        `${got.seats?.join(" ")}, ${got.decisions?.length} decisions, ranges ${got.decisions?.map((d) => d.rangeHash).join(" ")}`}`);
    }
    await driver.executeScript(`
      const pre = document.createElement("pre");
      pre.id = "monker-saves";
      pre.style.cssText = "position:fixed;inset:40px;z-index:9999;margin:0;padding:16px;background:#fff;color:#000;font:13px monospace;white-space:pre-wrap;overflow:auto";
      pre.textContent = "MonkerSolver preflop saves read in this window, compared with Vitest:\\n\\n" + arguments[0].join("\\n");
      document.body.append(pre);`, rows);
    await screenshot(driver, "monker-saves");
    await driver.executeScript("document.getElementById('monker-saves').remove()");
  }),

  step("preflop monker save", async ({ driver }) => {
    await headsUpPreflopSolve(driver);
    // One of the synthetic saves the step before wrote, opened from the File menu; the host's open dialog is
    // answered here through the page's file services.
    const folder = await monkerSaves();
    const expected = JSON.parse(readFileSync(`${folder}/expected.json`, "utf8"));
    const [name] = Object.entries(expected).find(([, want]) => !("refusal" in want) && want.seats?.length === 2) ?? [];
    if (!name) return check("a heads-up synthetic save to open", false);
    await driver.findElement(button("Preflop")).click();
    const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
    const openSetups = await pane.findElements(By.xpath(".//button[@aria-label='Close setup']"));
    if (openSetups.length) await openSetups[0].click();
    await driver.executeScript(`
      window.quorvantaKept = { ...quorvantaFiles };
      quorvantaFiles.chooseOpenFile = async () => arguments[0];`, `${folder}/${name}`);
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='A MonkerSolver preflop save…']")).click();
    const word = () => pane.findElement(By.css(".status-word")).getText();
    await driver.wait(async () => (await word()) === "MonkerSolver solution", 60_000).catch(() => {});
    await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");
    const banner = await pane.findElements(By.css(".banner"));
    check("a MonkerSolver save opens as the solution on screen", (await word()) === "MonkerSolver solution",
      banner.length ? await banner[0].getText() : await word());
    check("its name is the path's last part", (await pane.findElement(By.css(".status-name")).getText()) === name);
    await driver.wait(async () => (await pane.findElements(By.css(".hand-column"))).length >= 2, 30_000).catch(() => {});
    const heads = await Promise.all((await pane.findElements(By.css(".hand-column"))).map((c) => c.getAttribute("aria-label")));
    check("Hands shows the save's actions", heads.length >= 2 && heads[0] === "Fold", heads.join(", "));
    await screenshot(driver, "preflop-monker");
    await pane.findElement(button("Back to your solve")).click();
    await driver.wait(async () => (await word()) !== "MonkerSolver solution", 10_000).catch(() => {});
    check("Back to your solve shows the engine's solve again", (await word()) !== "MonkerSolver solution", await word());
    const compared = await compareWithImported(driver);
    check("comparing with the save shows its play at this line", /of hands played differently/.test(await compared()), await compared());
    await pane.findElement(button("Show its play")).click();
    await driver.wait(async () => (await pane.findElements(button("Showing its play"))).length === 1, 5_000).catch(() => {});
    check("Show its play turns on", (await pane.findElements(button("Showing its play"))).length === 1);
    await screenshot(driver, "preflop-compare");
  }),
  step("long lists at every window size", async ({ driver }) => {
    // A heads-up solve's Hands view holds 270,725 hands in its columns. Resized to the smallest window the
    // workspace scrolls as a whole; each list must still draw only the rows the window shows, and the web
    // process must not keep what a full drawing would have taken.
    await headsUpPreflopSolve(driver);
    await driver.findElement(button("Preflop")).click();
    const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
    const stop = await pane.findElements(button("Stop"));
    if (stop.length > 0) await stop[0].click().catch(() => undefined);
    await driver.wait(async () => /^(Stopped|Solved)/.test(await pane.findElement(By.css(".status-word")).getText()), 60_000).catch(() => {});
    await pane.findElement(By.xpath(".//button[@role='tab'][normalize-space(.)='Hands']")).click();
    await driver.wait(async () => (await texts(driver, "main[aria-label='Preflop'] .vlist [role='listitem']")).length > 0, 30_000);
    const look = () => inPage(driver, () => {
      const shownOf = (r) => Math.max(0, Math.min(r.bottom, innerHeight) - Math.max(r.top, 0));
      const lists = [...document.querySelectorAll(".vlist")].filter((l) => l.clientHeight > 0).map((l) => {
        const r = l.getBoundingClientRect();
        return { label: l.getAttribute("aria-label"), rows: l.querySelectorAll("[role='listitem']").length, box: Math.round(r.height), shown: Math.round(shownOf(r)) };
      });
      const row = document.querySelector("main[aria-label='Preflop'] .vlist [role='listitem']");
      const workspace = [...document.querySelectorAll("main[aria-label='Preflop'] .workspace")].find((w) => w.clientHeight > 0);
      return { elements: document.getElementsByTagName("*").length, lists, height: innerHeight,
        firstRow: row ? Math.round(row.getBoundingClientRect().bottom) : null, scrolled: workspace?.scrollTop ?? null };
    });
    // The rows in view and six more beyond each edge, one more for a row cut at each edge.
    const bounded = (seen) => seen.lists.length > 0 && seen.lists.every((l) => l.rows <= Math.ceil(l.shown / 30) + 14);
    const brief = (seen) => `${seen.elements} elements; ${seen.lists.map((l) => `${l.label}: ${l.rows} rows, box ${l.box} px, ${l.shown} px shown`).join("; ")}`;
    const mib = (list) => list.map((k) => `${(k / 1024).toFixed(0)} MiB`).join("+");
    const settled = () => driver.sleep(1500);
    // A list measures its stretch after the window's resize reaches the page, a second or more later on a loaded
    // machine: look once the page has the window's width and the lists have had the time to follow, up to a limit.
    const settledLook = async (width) => {
      await driver.wait(() => inPage(driver, (w) => innerWidth === w, width), 30_000 * loadStretch()).catch(() => {});
      await settled();
      let seen = await look();
      await driver.wait(async () => { seen = await look(); return seen.lists.length === 0 || bounded(seen); }, 30_000 * loadStretch()).catch(() => {});
      return seen;
    };
    const wide = await look();
    const rssBefore = webProcessRss();
    await screenshot(driver, "preflop-hands-1440");
    check("at 1440 x 900 the hand lists draw only the rows in view", bounded(wide), brief(wide));
    let most = wide;
    for (const round of [1, 2]) {
      await driver.manage().window().setRect({ width: 1024, height: 680 });
      const small = await settledLook(1024);
      if (small.elements > most.elements) most = small;
      check(`at 1024 x 680 (resize ${round}) the hand lists draw only the rows in view`, bounded(small), brief(small));
      check(`at 1024 x 680 (resize ${round}) the page holds no more elements than at 1440 x 900`, small.elements <= wide.elements + 1_000,
        `${small.elements} against ${wide.elements}`);
      if (round === 1) {
        check("at 1024 x 680 the first hand rows are on screen without scrolling",
          small.firstRow !== null && small.scrolled === 0 && small.firstRow <= small.height, JSON.stringify({ firstRow: small.firstRow, scrolled: small.scrolled, height: small.height }));
        await screenshot(driver, "preflop-hands-1024");
        // Scrolled as a whole, the workspace brings later rows in: still only those the window shows.
        await inPage(driver, () => {
          const workspace = [...document.querySelectorAll("main[aria-label='Preflop'] .workspace")].find((w) => w.clientHeight > 0);
          if (workspace) workspace.scrollTop = workspace.scrollHeight;
          for (const list of document.querySelectorAll("main[aria-label='Preflop'] .vlist")) list.scrollTop = 30 * 2_000;
        });
        const scrolled = await settledLook(1024);
        check("at 1024 x 680, scrolled down, the hand lists draw only the rows in view", bounded(scrolled), brief(scrolled));
        await inPage(driver, () => {
          for (const e of document.querySelectorAll("main[aria-label='Preflop'] .workspace, main[aria-label='Preflop'] .vlist")) e.scrollTop = 0;
        });
        await pane.findElement(button("Edit spot")).click();
        await screenshot(driver, "preflop-setup-1024");
        await driver.actions().sendKeys(Key.ESCAPE).perform();
      }
      await driver.manage().window().setRect({ width: 1440, height: 900 });
      const back = await settledLook(1440);
      check(`back at 1440 x 900 (resize ${round}) the hand lists draw only the rows in view`, bounded(back), brief(back));
    }
    // The Postflop workspace's solve, when one is open (the first start's example), at the smallest window too.
    await driver.findElement(button("Postflop")).click();
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    const postflop = await settledLook(1024);
    if (postflop.lists.length > 0) check("at 1024 x 680 the Postflop hand lists draw only the rows in view", bounded(postflop), brief(postflop));
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.findElement(button("Preflop")).click();
    await settled();
    const rssAfter = webProcessRss();
    const grown = rssAfter.reduce((a, b) => a + b, 0) - rssBefore.reduce((a, b) => a + b, 0);
    // A full drawing of the lists took 3 GB more; garbage not yet collected may stay.
    check("the resizes leave the web process at most 600 MiB larger", grown <= 600 * 1024, `${mib(rssBefore)} before, ${mib(rssAfter)} after`);
    console.log(`INFO long lists across resizes: at most ${most.elements} elements (${wide.elements} at 1440 x 900); ` +
      `web process ${mib(rssBefore)} before the resizes, ${mib(rssAfter)} after`);
  }),

  step("preflop estimate, imported flop and compare", async ({ driver }) => {
    // The heads-up 20 bb solve of "preflop workspace" and the three-handed synthetic save of "monker saves".
    await headsUpPreflopSolve(driver);
    const folder = await monkerSaves();
    await driver.findElement(button("Preflop")).click();
    const pane = await driver.findElement(By.xpath("//main[@aria-label='Preflop']"));
    const stop = await pane.findElements(button("Stop"));
    if (stop.length) await stop[0].click();
    await driver.wait(async () => (await pane.findElements(button("Stop"))).length === 0, 30_000);
    if ((await pane.findElements(By.xpath(".//aside[@aria-label='Spot setup']"))).length === 0) await pane.findElement(button("Edit spot")).click();
    const drawer = await pane.findElement(By.xpath(".//aside[@aria-label='Spot setup']"));
    const memoryLine = () => drawer.findElement(By.css(".memory-line")).getText();
    await driver.wait(async () => (await memoryLine()).startsWith("Needs"), 60_000);
    // A new player count: the figure before goes at once, and Solve waits for the engine's new one.
    const pending = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const drawer = document.querySelector("main[aria-label='Preflop'] aside[aria-label='Spot setup']");
      const before = drawer.querySelector(".memory-line").textContent;
      const select = drawer.querySelector("#pf-players");
      select.value = "6";
      select.dispatchEvent(new Event("change", { bubbles: true }));
      requestAnimationFrame(() => {
        const solve = [...drawer.querySelectorAll("button.primary")].find((b) => b.textContent === "Solve this spot" || b.textContent === "Keep solving");
        done({ before, line: drawer.querySelector(".memory-line").textContent, disabled: solve?.disabled ?? null, text: solve?.textContent ?? "" });
      });`);
    check("a new player count shows the memory as pending", pending.line === "Working out the memory…" && pending.before.startsWith("Needs"), JSON.stringify(pending));
    check("and Solve is disabled until the estimate answers", pending.disabled === true, JSON.stringify(pending));
    await screenshot(driver, "preflop-estimate-pending");
    await driver.wait(async () => (await memoryLine()).startsWith("Needs"), 120_000);
    const sixMax = await memoryLine();
    const sixDisabled = await drawer.findElement(By.xpath(".//button[@class='primary' and normalize-space(.)='Solve this spot']")).getAttribute("disabled");
    console.log(`INFO six-max Quick 20 bb estimate: ${sixMax} (Solve ${sixDisabled ? "disabled" : "enabled"})`);
    await screenshot(driver, "preflop-estimate-six-max");
    await driver.executeScript(`
      const select = document.querySelector("main[aria-label='Preflop'] #pf-players");
      select.value = "2";
      select.dispatchEvent(new Event("change", { bubbles: true }));`);
    await driver.wait(async () => (await memoryLine()).startsWith("Needs"), 60_000);
    await drawer.findElement(By.xpath(".//button[@aria-label='Close setup']")).click();
    // What the hand-over's least weight leaves of the limped pot's ranges (the small blind limps, the big blind checks).
    const sizes = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const e = quorvantaTest.preflop.engine;
      (async () => {
        const table = await e.classes();
        const end = await e.line([1, 0]);
        done(end.reach.map((r) => {
          let all = 0, kept = 0, weight = 0, dropped = 0;
          for (let c = 0; c < r.length; c++) {
            const w = r[c], n = table.size[c];
            if (Math.round(w * 1e5) / 1e3 > 0) all += n;
            if (w >= 0.01) kept += n; else dropped += w * n;
            weight += w * n;
          }
          return { all, kept, droppedShare: weight > 0 ? dropped / weight : 0 };
        }));
      })().catch((x) => done(String(x)));`);
    console.log(`INFO hand-over of the limped pot (heads-up 20 bb Quick, as solved so far): hands per range with every weight above 0.0005% ` +
      `and with weights of 1% or more, and the weight left out: ${JSON.stringify(sizes)}`);

    // The flop panel on an imported three-handed save: the button limps, the small blind completes, the big blind checks.
    await driver.executeScript(`
      window.quorvantaKept = { ...quorvantaFiles };
      quorvantaFiles.chooseOpenFile = async () => arguments[0];`, `${folder}/three-handed.mkr`);
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='A MonkerSolver preflop save…']")).click();
    const word = () => pane.findElement(By.css(".status-word")).getText();
    await driver.wait(async () => (await word()) === "MonkerSolver solution" && (await pane.findElements(By.css(".hand-column"))).length >= 2, 60_000).catch(() => {});
    await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");
    check("the three-handed save opens", (await word()) === "MonkerSolver solution", await word());
    for (const who of ["BTN", "SB"]) {
      await driver.wait(async () => (await pane.findElements(By.xpath(`.//h3[b='${who}']`))).length === 1, 20_000);
      await pane.findElement(By.xpath(".//button[@class='action' and @title='Follow Call']")).click();
    }
    await driver.wait(async () => (await pane.findElements(By.xpath(".//h3[b='BB']"))).length === 1, 20_000);
    await pane.findElement(By.xpath(".//button[@class='action' and @title='Pick a flop and solve it from this line']")).click();
    const panel = await driver.wait(async () => (await pane.findElements(By.xpath(".//section[@aria-label='Solve a flop from this line']")))[0], 20_000).catch(() => null);
    check("the imported save's flop panel opens", panel !== null);
    if (!panel) return;
    await driver.wait(async () => (await panel.findElements(By.css(".fact"))).length >= 5, 20_000).catch(() => {});
    const head = await panel.findElement(By.css(".flop-panel-head strong")).getText();
    const facts = (await panel.findElement(By.css(".facts")).getText()).replaceAll("\n", " ");
    check("its title and the three players' facts", head === "BB check: to the flop" && /Pot\s*3 bb/.test(facts) && /SB\s*[0-9.]+% of hands\s*BB\s*[0-9.]+% of hands\s*BTN/.test(facts), `${head} | ${facts}`);
    for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) await panel.findElement(By.xpath(`.//button[@aria-label='${name}']`)).click();
    await screenshot(driver, "preflop-imported-flop-panel");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "preflop-imported-flop-panel-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await panel.findElement(By.xpath(".//button[starts-with(normalize-space(.), 'Open ') and contains(., 'in Postflop')]")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup"))).length > 0, 20_000);
    // The setup is drawn again as the boxes' counts come in: each look reads them in one in-page step.
    const handedOver = (c) => c.length === 3 && c.every((t) => /^[0-9,]+ hands$/.test(t) && t !== "0 hands");
    const rangeCounts = () => texts(driver, "[role='dialog'][aria-label='Spot setup'] .range-count");
    await driver.wait(async () => handedOver(await rangeCounts()), 20_000).catch(() => {});
    const counts = await rangeCounts();
    check("the imported save hands three ranges over", handedOver(counts), counts.join(" | "));
    await screenshot(driver, "preflop-imported-handed-over");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.findElement(button("Preflop")).click();

    // Compare: the heads-up solve beside the three-handed save says the games differ, and its shares add up once.
    // Found and clicked in one in-page step: the pane draws itself again as it comes back into view.
    await driver.wait(() => driver.executeScript(`
      const back = [...document.querySelectorAll("main[aria-label='Preflop'] button")].find((b) => b.textContent.trim() === "Back to your solve");
      back?.click();
      return Boolean(back);`), 20_000);
    await driver.wait(async () => (await word()) !== "MonkerSolver solution", 10_000).catch(() => {});
    const compared = await compareWithImported(driver);
    const text = await compared();
    check("Compare says the games differ", text.includes("Not the same game: the compared solve is 3-max and this one heads-up, and BTN acts there where SB acts here."), text);
    const theirs = text.split(" against ")[0].replace(/^.*here\. /, "").replace(/\(its .* left out\)/, "");
    const shares = [...theirs.matchAll(/ ([0-9.]+)%/g)].map((m) => Number(m[1]));
    const sum = shares.reduce((a, b) => a + b, 0);
    check("its shares add up to 100% once", shares.length >= 2 && Math.abs(sum - 100) < 0.3, `${shares.join(" + ")} = ${sum.toFixed(1)} | ${text}`);
    await screenshot(driver, "preflop-compare-mismatch");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "preflop-compare-mismatch-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.executeScript(`
      const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
      select.value = "";
      select.dispatchEvent(new Event("change", { bubbles: true }));`);
  }),
  step("preflop ante: a solve beside its own save", async ({ driver }) => {
    // With an ante the engine's labels count a raise from the ante while its save's book counts it from nothing:
    // the save must read back as the same game, in Compare and in "Spot from a preflop solution".
    // A solve an earlier step left running holds the setup: stopped first.
    await driver.findElement(button("Preflop")).click();
    const running = await driver.findElements(By.xpath("//main[@aria-label='Preflop']//button[normalize-space(.)='Stop']"));
    if (running.length > 0) {
      await running[0].click();
      await driver.wait(async () => (await driver.findElement(By.css("main[aria-label='Preflop'] .status-word")).getText()) === "Stopped", 60_000);
    }
    const { pane, drawer } = await quickHeadsUpSetup(driver, "20");
    const ante = await drawer.findElement(By.id("pf-ante"));
    await typeInto(driver, ante, "2");
    await typeInto(driver, await drawer.findElement(By.xpath(".//input[@aria-label='Open sizes, per cent of the pot']")), "50, 100");
    await driver.wait(async () => (await drawer.findElement(By.css(".memory-line")).getText()).startsWith("Needs"), 60_000);
    await drawer.findElement(button("Solve this spot")).click();
    const word = () => pane.findElement(By.css(".status-word")).getText();
    const detail = async () => (await pane.findElements(By.css(".status-detail")))[0]?.getText() ?? "";
    await driver.wait(async () => /^[1-9][0-9,]* iterations/.test(await detail()), 120_000);
    await pane.findElement(button("Stop")).click();
    await driver.wait(async () => (await word()) === "Stopped", 30_000);
    const heads = () => inPage(driver, () => [...document.querySelectorAll("main[aria-label='Preflop'] .hand-column")].map((c) => c.getAttribute("aria-label")));
    await driver.wait(async () => (await heads()).length >= 3, 30_000).catch(() => {});
    const raises = (await heads()).filter((h) => /^Raise to /.test(h));
    check("with an ante of 2 the small blind opens to two sizes less the ante", raises.length === 2, (await heads()).join(", "));

    // Saved under a name, then compared with at the root and after the first raise.
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
    let dialog = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
    await typeInto(driver, await dialog.findElement(By.xpath(".//input[@aria-label='Name to save under']")), "Ante check");
    await dialog.findElement(By.xpath(".//button[normalize-space(.)='Save' or normalize-space(.)='Replace']")).click();
    const listed = await driver.wait(async () => (await dialog.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Ante check']]")))[0], 120_000).catch(() => undefined);
    check("the solve with an ante is saved", listed !== undefined);
    await dialog.findElement(By.xpath(".//button[@aria-label='Close']")).click();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves"))).length === 0, 5_000).catch(() => {});
    await driver.executeScript(`
      const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
      select.value = "saved:Ante check";
      select.dispatchEvent(new Event("change", { bubbles: true }));`);
    // Read in one in-page step: the controls are drawn again as the comparison comes in.
    const compared = () => driver.executeScript(`return document.querySelector("main[aria-label='Preflop'] .compare-controls")?.innerText.replace(/\\s+/g, " ") ?? ""`);
    const verdict = async () => {
      await driver.wait(async () => / of hands played differently|could not be read|has no /.test(await compared()), 60_000).catch(() => {});
      return compared();
    };
    let text = await verdict();
    check("at the root the solve matches its own save with an ante: no other sizes, nothing played differently",
      / here; 0\.0% of hands played differently/.test(text) && !text.includes("(its "), text);
    await screenshot(driver, "preflop-ante-compare-saved");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "preflop-ante-compare-saved-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await pane.findElement(By.xpath(`.//button[@title='Follow ${raises[1] ?? "Raise to"}']`)).click();
    await driver.wait(async () => (await pane.findElements(By.xpath(".//h3[b='BB']"))).length === 1, 20_000).catch(() => {});
    await driver.wait(async () => !(await compared()).includes("Reading"), 30_000).catch(() => {});
    text = await verdict();
    check("after the larger open too", / here; 0\.0% of hands played differently/.test(text) && !text.includes("(its "), text);
    await driver.actions().sendKeys(Key.BACK_SPACE).perform();
    await driver.executeScript(`
      const select = document.querySelector("main[aria-label='Preflop'] select[aria-label='Compare with']");
      select.value = "";
      select.dispatchEvent(new Event("change", { bubbles: true }));`);

    // The same save in "Spot from a preflop solution" (read from below the data folder): the opens read as above.
    const file = readdirSync(defaultPreflopFolder).find((f) => f.startsWith("Ante check") && f.endsWith(".qvpf"));
    mkdirSync(movedPreflopFolder, { recursive: true });
    const copy = `${movedPreflopFolder}/ante-check.qvpf`;
    if (file) copyFileSync(`${defaultPreflopFolder}/${file}`, copy);
    await driver.findElement(button("Postflop")).click();
    await driver.executeScript("quorvantaTest.openPreflopImport(arguments[0])", copy);
    const moves = By.xpath("//*[@role='dialog' and @aria-label='Spot from a preflop solution']//button[starts-with(normalize-space(.), 'Raise to ')]");
    await driver.wait(async () => (await driver.findElements(moves)).length >= 2, 30_000).catch(() => {});
    const opens = (await Promise.all((await driver.findElements(moves)).map((b) => b.getText()))).map((t) => /^Raise to [0-9.]+/.exec(t)?.[0] ?? t);
    check("the preflop-solution dialog names the opens as the workspace does", opens.join(", ") === raises.join(", "), `${opens.join(", ")} against ${raises.join(", ")}`);
    await screenshot(driver, "preflop-ante-solution-dialog");
    await driver.findElement(dialogNamed("Spot from a preflop solution")).findElement(button("Cancel")).click();
    rmSync(copy, { force: true });
    await driver.findElement(button("Preflop")).click();

    // Left as found: no save of this step, no ante in the setup.
    await pane.findElement(button("File")).click();
    await pane.findElement(By.xpath(".//button[@role='menuitem'][b='Saved solves…']")).click();
    dialog = await driver.wait(async () => (await driver.findElements(dialogNamed("Saved solves")))[0], 5_000);
    const gone = await driver.wait(async () => (await dialog.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Ante check']]")))[0], 10_000);
    await gone.findElement(By.xpath(".//button[normalize-space(.)='Delete']")).click();
    await gone.findElement(By.xpath(".//button[normalize-space(.)='Delete for good?']")).click();
    await driver.wait(async () => (await dialog.findElements(By.xpath(".//li[contains(@class,'saved-entry')][.//b[.='Ante check']]"))).length === 0, 10_000).catch(() => {});
    await dialog.findElement(By.xpath(".//button[@aria-label='Close']")).click();
    await pane.findElement(button("Edit spot")).click();
    await typeInto(driver, await pane.findElement(By.id("pf-ante")), "0");
    await typeInto(driver, await pane.findElement(By.xpath(".//input[@aria-label='Open sizes, per cent of the pot']")), "100");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  }),
];
