// The study views of a solved spot: Classes, Graphs, Breakdown, blockers, buckets, the forum copy and picture,
// and the Hands view's paint and scrolling.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { button, By, check, clipboardText, FIGURES, Key, openExampleSetup, openSetup, pasteInto, PNG, screenshot, shots, smallRanges, statusText, step, typeInto, waitStatus } from "../harness.mjs";

export default [
  step("study values from here", async ({ driver }) => {
    // A small river spot: OOP bets, IP raises, and OOP faces the raise. Folding there is worth 0 for every hand,
    // and the two ranges' values add up to the pot on the table, not to the pot the spot started with.
    await driver.findElement(button("Postflop")).click();
    const setup = await openExampleSetup(driver);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "Kh9s4d2c3h");
    const [oop, ip] = await smallRanges(driver, 600, "Kh|9s|4d|2c|3h");
    await pasteInto(driver, "setup-range-0", oop);
    await pasteInto(driver, "setup-range-1", ip);
    await setup.findElement(button("Solve this spot")).click();
    await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
    // The values below are read in mchip; the unit an earlier step chose (a stored setting a later step checks)
    // is given back at the end.
    const mchip = await driver.findElement(button("mchip"));
    const unitWas = await mchip.getAttribute("aria-pressed");
    if (unitWas !== "true") await mchip.click();
    const play = async (prefix) => {
      const played = await driver.wait(() => driver.executeScript(`
        if (document.querySelector(".action-panel[aria-busy=true]")) return false;
        const b = [...document.querySelectorAll(".action-panel .actions .action")].find((x) => x.querySelector(".action-label")?.textContent.startsWith(arguments[0]));
        if (!b) return false;
        b.click();
        return b.querySelector(".action-label").textContent;`, prefix), 20_000);
      await driver.wait(() => driver.executeScript(`return !document.querySelector(".action-panel[aria-busy=true]")`), 20_000);
      return played;
    };
    const bet = await play("Bet");
    const raise = await driver.executeScript(`return [...document.querySelectorAll(".action-panel .action-label")].some((l) => l.textContent.startsWith("Raise"))`)
      ? await play("Raise") : await play("All-in");
    await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 20_000);
    const view = (name) => driver.findElement(By.xpath(`//div[@aria-label='Study view']/button[normalize-space(.)='${name}']`)).click();
    await view("Hands");
    const folds = await driver.wait(() => driver.executeScript(`
      const rows = [...document.querySelectorAll("section.hand-column[aria-label='Fold'] [role=listitem]")];
      return rows.length > 0 ? rows.map((r) => r.querySelectorAll("span.num")[0].textContent) : false;`), 20_000);
    check(`facing ${raise} after OOP's ${bet}, every Fold in Hands reads 0`, folds.every((t) => t === "0"), folds.slice(0, 8).join(" "));
    await screenshot(driver, "values-facing-raise-hands");
    const pot = Number(await driver.executeScript(`return document.querySelector(".pot strong")?.textContent ?? "NaN"`));
    await view("Graphs");
    const evPanel = await driver.wait(async () => (await driver.findElements(By.xpath("//section[@aria-label='EV']")))[0], 10_000);
    await screenshot(driver, "values-facing-raise-graphs");
    await evPanel.findElement(By.css(".table-toggle")).click();
    // Range averages in mchip, written with a true minus sign and thousands separators.
    const averages = await driver.wait(() => driver.executeScript(`
      const row = document.querySelector("section[aria-label='EV'] .chart-table tr.average");
      return row ? [...row.querySelectorAll("td.num")].map((d) => Number(d.textContent.replace("\u2212", "-").replaceAll(",", ""))) : false;`), 10_000);
    const sum = averages.reduce((a, b) => a + b, 0);
    // Float sums over a few hundred hands: within a twentieth of a per cent of the pot.
    check("facing the raise, Graphs' two range values add up to the pot on the table",
      averages.length === 2 && pot > 54 && Math.abs(sum - 1000 * pot) <= Math.max(5, 0.5 * pot), `${averages.join(" + ")} mchip against a pot of ${pot}`);
    await screenshot(driver, "values-facing-raise-graphs-table");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await evPanel.findElement(By.css(".table-toggle")).click();
    await screenshot(driver, "values-facing-raise-graphs-1024");
    await view("Hands");
    await screenshot(driver, "values-facing-raise-hands-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    if (unitWas !== "true") await driver.findElement(button("% of pot")).click();
  }),

  step("study views", async ({ driver }) => {
    // A small river spot, then a small turn spot: Classes, Graphs and Breakdown with their picks.
    await driver.findElement(button("Postflop")).click();
    const solveSmall = async (board, stopEarly) => {
      const setup = await openSetup(driver);
      await typeInto(driver, await setup.findElement(By.id("setup-board-text")), board);
      const ranges = await driver.executeScript(`
        const small = (t) => t.split(",").filter((h) => !/4s|Qs|Jd|8h|7h/.test(h.slice(0, 8))).slice(0, 1000).join(",");
        return [small(document.getElementById("setup-range-0").value), small(document.getElementById("setup-range-1").value)];`);
      await pasteInto(driver, "setup-range-0", ranges[0]);
      await pasteInto(driver, "setup-range-1", ranges[1]);
      await driver.executeScript("quorvantaTest.statusLog.length = 0");
      await setup.findElement(button("Solve this spot")).click();
      await waitStatus(driver, new RegExp(FIGURES), 120_000);
      if (stopEarly && /^Solving/.test(await statusText(driver))) await driver.findElement(button("Stop")).click();
      await waitStatus(driver, /^(Stopped|Solved|Finished) /, 180_000);
      await driver.wait(async () => (await driver.findElements(By.xpath("//div[@class='decision']/h3[normalize-space(.)='OOP to act']"))).length > 0, 10_000);
    };
    const view = (name) => driver.findElement(By.xpath(`//div[@aria-label='Study view']/button[normalize-space(.)='${name}']`)).click();
    const notice = async () => {
      const found = await driver.findElements(By.css(".narrowing"));
      return found.length > 0 ? found[0].getText() : "";
    };

    await solveSmall("QsJd8h7h4s", false);
    await view("Classes");
    const draws = await driver.wait(async () => (await driver.findElements(By.xpath("//div[@aria-label='Group hands by']/button[.='Draws']")))[0], 5_000);
    check("on the river Draws is disabled", !(await draws.isEnabled()) && (await draws.getAttribute("title")) === "No cards are left to come on the river");
    const rows = await driver.findElements(By.css(".classes-view tr.pickable"));
    const first = rows.length > 0 ? (await rows[0].findElement(By.css("td")).getText()) : "";
    await screenshot(driver, "classes");
    if (rows.length > 0) await rows[0].findElement(By.css("td")).click();
    await driver.wait(async () => (await notice()) !== "", 5_000).catch(() => {});
    const picked = await notice();
    check("a class row shows Hands narrowed to it, with Back to classes",
      rows.length > 0 && picked.startsWith(`Showing only ${first}`) && picked.includes("Back to classes") &&
      (await driver.findElements(By.css(".hands-view"))).length === 1, picked);
    await screenshot(driver, "classes-pick");
    await driver.findElement(button("Back to classes")).click();
    check("Back to classes returns to the Classes view", (await driver.findElements(By.css(".classes-view"))).length === 1);
    await view("Hands");
    await driver.findElement(button("Show all hands")).click();
    check("Show all hands drops the pick", (await notice()) === "");

    await view("Graphs");
    await driver.wait(async () => (await driver.findElements(By.css(".graphs-view polyline.curve"))).length === 4, 60_000).catch(() => {});
    const curves = await driver.executeScript(`return [...document.querySelectorAll(".graphs-view polyline.curve")].map((c) => c.getAttribute("points").trim().split(" ").length)`);
    check("Graphs draws two curves of 241 points in each chart", curves.length === 4 && curves.every((n) => n === 241), JSON.stringify(curves));
    await screenshot(driver, "graphs");
    await driver.findElement(By.css(".graphs-view .table-toggle")).click();
    const table = await driver.executeScript(`return [...document.querySelectorAll(".graphs-view .chart-table tbody tr")].map((r) => r.cells[0].textContent)`);
    check("the Equity chart as a table has six rows and Range average",
      table.join("|") === "10% of the range|25% of the range|50% of the range|75% of the range|90% of the range|every other hand|Range average", table.join("|"));
    await screenshot(driver, "graphs-table");

    await solveSmall("QsJd8h7h", true);
    await view("Breakdown");
    await driver.wait(async () => (await driver.findElements(By.css(".breakdown-view .stacked-chart polygon.area"))).length > 0, 120_000).catch(() => {});
    const areas = await driver.findElements(By.css(".breakdown-view .stacked-chart polygon.area"));
    const actions = await driver.findElements(By.css(".actions .action"));
    check("on the turn the strength chart draws one area per action", areas.length > 0 && areas.length === actions.length, `${areas.length} of ${actions.length}`);
    await screenshot(driver, "breakdown");
    await driver.findElement(By.css(".breakdown-view .table-toggle")).click();
    const strength = await driver.executeScript(`return [...document.querySelectorAll(".strength-table tbody tr")].map((r) => r.cells[0].textContent)`);
    check("Play by hand strength as a table has ten rows from Weakest", strength.length === 10 && strength[0] === "Weakest" && strength[9] === "Strongest",
      strength.join("|"));
    await screenshot(driver, "breakdown-table");
    const card = await driver.executeScript(`const b = document.querySelector(".blocker[data-card]:not(:disabled)"); b?.scrollIntoView(); return b?.dataset.card ?? ""`);
    await driver.findElement(By.css(`.blocker[data-card='${card}']`)).click();
    const filterText = await driver.findElement(By.id("hand-filter")).getAttribute("value");
    check("a blocker card adds the card to the filter and shows Hands",
      card !== "" && filterText === card && (await driver.findElements(By.css(".hands-view"))).length === 1, `${card} → ${filterText}`);
    await driver.findElement(By.id("hand-filter")).sendKeys(Key.ESCAPE);
    await view("Breakdown");
    await driver.wait(async () => (await driver.findElements(By.css(".bucket-bar:not(:disabled)"))).length > 0, 60_000).catch(() => {});
    await driver.executeScript(`document.querySelector(".bucket-bar:not(:disabled)")?.scrollIntoView()`);
    await screenshot(driver, "breakdown-buckets");
    await driver.findElement(By.css(".bucket-bar:not(:disabled)")).click();
    await driver.wait(async () => (await notice()) !== "", 5_000).catch(() => {});
    const bucket = await notice();
    check("a bucket bar narrows Hands to its equity", /^Showing only equity (90% and up|\d+ to \d+%|under 25%)/.test(bucket) &&
      (await driver.findElements(By.css(".hands-view"))).length === 1, bucket);
    await screenshot(driver, "hands-bucket");
    await driver.findElement(button("Show all hands")).click();

    // Copy for forum: a text layout on the X clipboard, and the picture through the save dialog's two calls.
    execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: "", stdio: ["pipe", "ignore", "ignore"] });
    await driver.findElement(By.css("[title='Copy this decision for a forum post']")).click();
    await driver.findElement(By.xpath("//button[@role='menuitem'][strong='Copy for Two Plus Two']")).click();
    const forum = (await clipboardText(driver)).split("\n");
    check("Copy for Two Plus Two puts the decision's table on the clipboard",
      /^\[b\]QsJd8h7h · pot 54\[\/b\]$/.test(forum[0]) && forum[1] === "OOP to act" && forum[2] === "[code]" && forum[3]?.startsWith("Action ") &&
      forum.includes("[/code]"), forum.slice(0, 5).join(" / "));
    await driver.executeScript(`
      window.quorvantaAsked = [];
      window.quorvantaWritten = null;
      window.quorvantaKept = { ...quorvantaFiles };
      quorvantaFiles.chooseSaveFile = async (name) => { window.quorvantaAsked.push(name); return "/tmp/chosen.png"; };
      quorvantaFiles.writeFile = async (path, blob) => {
        const bytes = new Uint8Array(await blob.arrayBuffer());
        let text = ""; for (const b of bytes) text += String.fromCharCode(b);
        window.quorvantaWritten = btoa(text);
      };`);
    await driver.findElement(By.css("[title='Copy this decision for a forum post']")).click();
    await driver.findElement(By.xpath("//button[@role='menuitem'][strong='Save as a picture']")).click();
    await driver.wait(async () => (await driver.executeScript("return window.quorvantaWritten")) !== null, 10_000).catch(() => {});
    const pictureName = (await driver.executeScript("return window.quorvantaAsked"))[0] ?? "";
    const picture = Buffer.from((await driver.executeScript("return window.quorvantaWritten")) ?? "", "base64");
    writeFileSync(`${shots}/share-picture.png`, picture);
    const shape = picture.length > 24 ? PNG.sync.read(picture) : { width: 0, height: 0 };
    check("Save as a picture writes <board>.png, 1,920 pixels wide", pictureName === "QsJd8h7h.png" && shape.width === 1920,
      `${pictureName} ${shape.width}x${shape.height}`);
    await driver.executeScript("Object.assign(quorvantaFiles, window.quorvantaKept)");

    // The Hands view's first paint after a switch from Graphs, and frame times while a column scrolls.
    await view("Graphs");
    const paint = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const t0 = performance.now();
      [...document.querySelectorAll("[aria-label='Study view'] button")].find((b) => b.textContent === "Hands").click();
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));`);
    const scroll = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const list = document.querySelector(".hand-column .vlist");
      const gaps = []; let rows = 0; let last = performance.now(); const end = last + 3000;
      const tick = (t) => {
        gaps.push(t - last); last = t;
        list.scrollTop += 45;
        rows = Math.max(rows, list.querySelectorAll(".hand-row").length);
        // A list scrolled part way shows parts of one row more than its height holds.
        if (t < end) requestAnimationFrame(tick); else done({ gaps, rows, visible: Math.ceil(list.clientHeight / 30) + 1 });
      };
      requestAnimationFrame(tick);`);
    const frames = [...scroll.gaps].sort((x, y) => x - y);
    const p95 = frames[Math.floor(0.95 * frames.length)] ?? 0;
    console.log(`INFO Hands view (turn, 1,000 hands a side): switch to first paint ${paint.toFixed(1)} ms; scrolling ${frames.length} frames, ` +
      `median ${frames[Math.floor(frames.length / 2)].toFixed(1)} ms, p95 ${p95.toFixed(1)} ms; rows in the list ${scroll.rows} for ${scroll.visible} visible`);
    check("a scrolling list keeps at most the visible rows and twelve more", scroll.rows <= scroll.visible + 12, `${scroll.rows} for ${scroll.visible}`);
    await driver.findElement(button("Preflop")).click();
  }),
];
