// The end-to-end checks: WebKitWebDriver drives the real window (the
// program started with --automation) the way a user would, and keeps
// screenshots of what it showed.
// Usage: node e2e.mjs PROGRAM PAGE_FOLDER SCREENSHOTS DRIVER_URL
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { readPng } from "./png.mjs";

const [program, pageFolder, shots, server] = process.argv.slice(2);
const require = createRequire(`${pageFolder}/package.json`);
const { Builder, By, Key } = require("selenium-webdriver");

const results = [];
function check(name, pass, detail = "") {
  results.push(pass);
  console.log(`${pass ? "PASS" : "FAIL"} ${name}${detail === "" ? "" : `: ${detail}`}`);
  return pass;
}

async function step(name, body) {
  try {
    await body();
  } catch (e) {
    check(name, false, String(e?.stack ?? e));
  }
}

async function openWindow() {
  const started = Date.now();
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({
      browserName: "quorvanta",
      "webkitgtk:browserOptions": { binary: program, args: ["--automation"] },
    })
    .build();
  await driver.manage().setTimeouts({ script: 60_000 });
  console.log(`session after ${Date.now() - started} ms`);
  return driver;
}

async function closeWindow(driver) {
  // Quitting closes the window, which ends the program; the driver may then
  // report the window as gone.
  await driver.quit().catch(() => {});
}

// Waits for the page's fonts and two frames, so a screenshot shows the
// page's own faces rather than the fallback they swap out.
async function settle(driver) {
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150))));`);
}

async function screenshot(driver, name) {
  await settle(driver);
  const png = Buffer.from(await driver.takeScreenshot(), "base64");
  writeFileSync(`${shots}/${name}.png`, png);
  return readPng(png);
}

const pane = (name) => By.xpath(`//main[@aria-label='${name}']`);
const button = (name) => By.xpath(`//button[normalize-space(.)='${name}']`);

async function run() {
  const driver = await openWindow();
  try {
    await step("start", async () => {
      await driver.wait(async () => (await driver.findElements(button("Preflop"))).length > 0, 20_000);
      check("title", (await driver.getTitle()) === "Quorvanta", await driver.getTitle());
      const preflop = await driver.findElement(button("Preflop"));
      check("Preflop is the active mode", (await preflop.getAttribute("aria-pressed")) === "true");
      await driver.executeAsyncScript("document.fonts.ready.then(() => arguments[arguments.length - 1]())");
      const inter = await driver.executeScript("return document.fonts.check(\"700 15px 'Inter Tight'\")");
      check("Inter Tight 700 is loaded", inter === true);
      // The faces that cover the suit signs: the page's own symbol subset.
      const suits = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        document.fonts.load("700 14px Roboto", "\\u2660\\u2665\\u2666\\u2663").then(
          (faces) => done(faces.map((f) => f.family + " " + f.weight + " " + f.unicodeRange + " " + f.status)),
          (e) => done(["error " + e]));`);
      check("the suit signs come from the page's Roboto",
        suits.length > 0 && suits.every((f) => f.startsWith("Roboto") && f.endsWith("loaded")), suits.join("; "));
      const shot = await screenshot(driver, "start");
      const [r, g, b] = shot.rgb(shot.width - 4, shot.height - 4);
      check("background is #080B10", r === 8 && g === 11 && b === 16, `${shot.width}x${shot.height}, rgb(${r}, ${g}, ${b})`);
    });

    await step("keyboard", async () => {
      await driver.executeScript("document.activeElement?.blur(); window.focus();");
      const reached = new Set();
      for (let i = 0; i < 6; i++) {
        await driver.actions().sendKeys(Key.TAB).perform();
        reached.add(await driver.executeScript("return document.activeElement?.textContent ?? ''"));
      }
      check("Tab reaches both mode buttons", reached.has("Preflop") && reached.has("Postflop"), [...reached].join(" | "));
    });

    await step("transport", async () => {
      const text = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        quorvantaTest.postPreflop(22).then(() => done("answered"), (e) => done(e.name + ": " + e.message));`);
      check("a preflop request before start", text === "EngineFailure: The preflop engine stopped, most likely for want of memory.", text);
    });

    await step("modes", async () => {
      await driver.findElement(button("Postflop")).click();
      const postflop = await driver.findElement(pane("Postflop"));
      check("Postflop pane shows", await postflop.isDisplayed());
      await driver.wait(async () => (await driver.findElements(By.xpath("//button[normalize-space(.)='Hands']"))).length === 2, 20_000);
      const counts = await driver.findElements(By.xpath("//table[contains(@class,'ranges')]//tbody/tr/td[1]"));
      const texts = await Promise.all(counts.map((c) => c.getText()));
      check("the example's ranges are counted", texts.join(" ") === "14,728 27,089", texts.join(" "));
      await screenshot(driver, "postflop");
      await driver.findElement(By.xpath("(//button[normalize-space(.)='Hands'])[2]")).click();
      const dialog = await driver.findElement(By.xpath("//*[@role='dialog']"));
      check("a dialog opens", await dialog.isDisplayed());
      await screenshot(driver, "dialog");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      check("Escape closes the dialog", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
      await driver.findElement(button("Preflop")).click();
      check("Preflop pane shows again", await driver.findElement(pane("Preflop")).isDisplayed());
    });
  } finally {
    await closeWindow(driver);
  }
}

run()
  .catch((e) => check("end-to-end run", false, String(e?.stack ?? e)))
  .finally(() => {
    const failed = results.filter((r) => !r).length;
    console.log(`${results.length - failed} passed, ${failed} failed`);
    process.exit(failed === 0 && results.length > 0 ? 0 : 1);
  });
