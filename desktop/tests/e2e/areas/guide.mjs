// The guide: a help mark's popover, the guide opened at its heading, and its search.
import { button, By, byLabel, check, dialogNamed, openSetup, screenshot, setupOpen, step, typeInto } from "../harness.mjs";

export default [
  step("guide", async ({ driver }) => {
    // A help mark in the setup drawer, its popover, and the Guide tab it leads to.
    await driver.findElement(button("Postflop")).click();
    await openSetup(driver);
    const mark = await driver.wait(async () =>
      (await driver.findElements(By.css("button.help-mark[aria-label='About Pot and stacks']")))[0], 20_000);
    await driver.actions().move({ origin: mark }).perform();
    const popover = await driver.wait(async () => (await driver.findElements(dialogNamed("Pot and stacks")))[0], 5_000);
    const said = await popover.getText();
    check("hovering a help mark shows its section's first paragraph",
      /^Pot and stacks\s*The pot is the chips in the middle/.test(said) && said.endsWith("Learn more in the guide →"), said);
    const box = await driver.executeScript(`
      const p = document.querySelector(".help-popover").getBoundingClientRect();
      const m = arguments[0].getBoundingClientRect();
      return { left: p.left, right: p.right, width: p.width, top: p.top, markBottom: m.bottom, view: innerWidth };`, mark);
    check("the popover is 320 px wide, 8 px under the mark, inside the window",
      box.width === 320 && Math.abs(box.top - box.markBottom - 8) < 1 && box.left >= 8 && box.right <= box.view - 8, JSON.stringify(box));
    await screenshot(driver, "help-popover");
    // The flash is watched from the page: the run may be slower than it lasts.
    await driver.executeScript(`
      window.guideFlash = {};
      new MutationObserver((_, watch) => {
        const h = document.getElementById("guide-setup-stacks");
        const lit = h?.classList.contains("flash") ?? false;
        if (lit && !guideFlash.on) guideFlash.on = { at: performance.now(), background: getComputedStyle(h).backgroundColor };
        if (!lit && guideFlash.on && !guideFlash.off) { guideFlash.off = performance.now(); watch.disconnect(); }
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });`);
    await popover.findElement(button("Learn more in the guide →")).click();
    const heading = await driver.wait(async () => (await driver.findElements(By.id("guide-setup-stacks")))[0], 5_000);
    const shown = await driver.executeScript(`
      const h = arguments[0];
      return { top: h.getBoundingClientRect().top, popovers: document.querySelectorAll(".help-popover").length };`, heading);
    check("the guide opens at the heading", shown.top >= 0 && shown.top < 160, String(shown.top));
    check("the popover closed", shown.popovers === 0);
    check("the setup drawer gave way to the guide", !(await setupOpen(driver)));
    await screenshot(driver, "guide");
    const flash = await driver.wait(() => driver.executeScript("return guideFlash.off ? guideFlash : null"), 10_000);
    check("the heading flashes in the accent for 1.6 s", /^rgba\(69, 224, 176, 0\.16/.test(flash.on.background) &&
      flash.off - flash.on.at >= 1_590, `${flash.on.background}, ${Math.round(flash.off - flash.on.at)} ms`);

    const search = await driver.findElement(By.css("input[aria-label='Search the guide']"));
    await search.sendKeys("exploitability");
    const line = await driver.wait(async () => {
      const found = await driver.findElements(By.css(".guide-results [role='status']"));
      return found.length > 0 ? found[0].getText() : false;
    }, 5_000);
    check("the search finds sections", /^\d+ sections? match “exploitability”\.$/.test(line), line);
    // Sections with the word in their title come first.
    const titles = await Promise.all((await driver.findElements(By.css(".guide-hit strong"))).map((t) => t.getText()));
    check("the sections named so come first", titles.slice(0, 2).join(" | ") === "Accuracy and Stop at exploitability | Exploitability",
      titles.join(" | "));
    await screenshot(driver, "guide-search");
    await driver.findElement(By.xpath("//button[contains(@class,'guide-hit')][strong='Exploitability']")).click();
    await driver.wait(async () => (await driver.findElements(By.id("guide-exploitability"))).length > 0, 5_000);
    check("a hit opens its section and clears the search", (await search.getAttribute("value")) === "");
    await driver.findElement(button("← Back to Study")).click();
    check("back to Study", await driver.findElement(By.css(".postflop .workspace")).isDisplayed());
    await driver.findElement(button("Preflop")).click();
  }),

  step("help marks", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    // Each mark leads to its section of the guide.
    // The popover's link is found and clicked in one in-page step: a view that finishes drawing itself while its
    // help opens draws the popover again, or closes it, and then the mark is clicked again.
    // `press` clicks the mark: a found element's click, or an in-page step for a mark that a redraw may hide.
    const follows = async (mark, id) => {
      const press = typeof mark === "function" ? mark : () => mark.click();
      await press();
      let clicked = Date.now();
      await driver.wait(async () => {
        const followed = await driver.executeScript(`
          const more = [...document.querySelectorAll(".help-popover button, .filter-syntax-popover button")]
            .find((b) => b.textContent.trim() === "Learn more in the guide →");
          more?.click();
          return Boolean(more);`);
        if (!followed && Date.now() - clicked > 1000 && (await driver.findElements(By.css(".help-popover, .filter-syntax-popover"))).length === 0) {
          await press();
          clicked = Date.now();
        }
        return followed;
      }, 10_000);
      const heading = await driver.wait(async () => (await driver.findElements(By.id(`guide-${id}`)))[0], 5_000);
      const shown = await heading.isDisplayed();
      await driver.findElement(By.xpath("//button[starts-with(normalize-space(.), '← Back to')]")).click();
      return shown;
    };
    // The filter box's "?" shows the word table first.
    await driver.findElement(byLabel("Filter syntax")).click();
    const table = await driver.wait(async () => (await driver.findElements(By.css(".filter-syntax-popover table")))[0], 5_000);
    check("Filter syntax shows the filter's word table", (await table.getText()).includes("double-suited"));
    await screenshot(driver, "filter-syntax");
    await driver.findElement(byLabel("Filter syntax")).click();
    check("Filter syntax leads to the filter section", await follows(await driver.findElement(byLabel("Filter syntax")), "filter"));
    const views = ["hands", "classes", "breakdown", "graphs", "runouts", "compare"];
    for (const [i, view] of views.entries()) {
      await driver.findElement(By.xpath(`//*[@aria-label='Study view']/button[${i + 1}]`)).click();
      const mark = await driver.findElement(By.xpath("//*[@aria-label='Study view']/following-sibling::button[contains(@class,'help-mark')][1]"));
      check(`the ${view} view's mark opens its section`, await follows(mark, `view-${view}`));
    }
    await driver.findElement(By.xpath("//*[@aria-label='Study view']/button[1]")).click();
    // The setup's marks, on a flop board so that the abstraction shows.
    const setup = await openSetup(driver);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "Kh9h5c");
    await setup.findElement(By.css("#setup-advanced summary")).click();
    await screenshot(driver, "setup-marks");
    const marks = [["Size presets", "size-presets"], ["Texture", "texture"], ["Turn", "turn-exact"], ["Rake", "rake"], ["Threads and memory", "threads"]];
    for (const [title, id] of marks) {
      await openSetup(driver);
      // In the Postflop setup: the Preflop pane's own setup, hidden once the preflop steps have opened it, has
      // marks of the same names. Coming back from the guide the setup may be drawn afresh with Advanced closed
      // after a read found it open, so Advanced is opened, the mark brought into view and clicked in one in-page
      // step, and again if no popover came. A popover closes on any scroll, and the scroll event of this one comes
      // with the next frame: the click waits for it, or it would open the popover only for that event to close it.
      const press = () => driver.wait(() => driver.executeAsyncScript(`
        const [title, advanced, done] = arguments;
        const setup = document.querySelector("[role='dialog'][aria-label='Spot setup']");
        const details = setup?.querySelector("#setup-advanced");
        if (advanced && details && !details.open) details.open = true;
        const mark = setup?.querySelector(\`[aria-label='About \${title}']\`);
        if (!mark || (advanced && !details?.open)) return done(false);
        mark.scrollIntoView({ block: "center" });
        requestAnimationFrame(() => requestAnimationFrame(() => {
          mark.click();
          done(true);
        }));`, title, id === "rake" || id === "threads"), 10_000);
      check(`the setup's ${id} mark opens its section`, await follows(press, id));
    }
  }),
];
