// The guide: a help mark's popover, the guide opened at its heading, and its search.
import { button, By, check, dialogNamed, openSetup, screenshot, setupOpen, step } from "../harness.mjs";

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
];
