// The spot setup's refusals, an exact turn against a build on another turn, and a three-player measure and its
// seat names: small spots and few iterations, each from a draft of its own.
import { button, By, check, choose, dialogNamed, inPage, openSetup, pasteInto, reloadPage, screenshot, setupError, setupOpen, statusText, step, texts, trailSteps, typeInto, waitStatus } from "../harness.mjs";

const street = () => ({ bet: "50", raise: "100" });
const sizes = () => [[street(), street(), street()], [street(), street(), street()]];
const draftOf = (over) => JSON.stringify({
  pot: 10, stack: 20, bigBlind: 1, names: ["OOP", "IP"], situation: null, sizes: sizes(), maxRaises: 1, allinThreshold: 0.15,
  rakePct: 0, rakeCap: 0, targetPct: 0.05, maxIterations: 60, buckets: 4, texture: "none", turnExact: false, players: 2, ...over,
});

const clickSolve = async (driver) => (await driver.findElement(dialogNamed("Spot setup"))).findElement(button("Solve this spot")).click();

/** Actions whose label is `label` at the node on screen, once the node has settled. */
async function play(driver, label, steps) {
  const action = By.xpath(`//div[@class='actions']/button[.//span[@class='action-label' and .='${label}']]`);
  await driver.wait(async () => (await driver.findElements(action)).length > 0 && (await driver.findElement(action)).isEnabled(), 20_000);
  await driver.findElement(action).click();
  await driver.wait(async () => (await trailSteps(driver)).length === steps, 20_000);
}

export default [
  step("setup refuses emptied fields", async ({ driver }) => {
    await reloadPage(driver, draftOf({ board: "QsJd8h7c", ranges: ["AsKhQcTd,AdKcJhTc", "AsKsTc9c,QdQh2c2d"] }));
    const setup = await openSetup(driver);
    // Opened unless an earlier step left it open: a click on its summary would close it.
    const advanced = await setup.findElement(By.id("setup-advanced"));
    if ((await advanced.getAttribute("open")) === null) await advanced.findElement(By.css("summary")).click();
    const before = await statusText(driver);
    // Each emptied field is refused by its name before anything is built; the newest refusal stands alone.
    const cases = [
      ["setup-limit-advanced", '"Iteration limit" takes a whole number, 1 or more.'],
      ["setup-raises", '"Bets and raises per street" takes a whole number from 1 to 8.'],
    ];
    for (const [id, refusal] of cases) {
      await typeInto(driver, await setup.findElement(By.id(id)), "");
      await clickSolve(driver);
      await driver.wait(async () => (await setupError(driver)) === refusal, 10_000).catch(() => {});
      const shown = await texts(driver, "main[aria-label='Postflop'] .drawer .setup-error, main[aria-label='Postflop'] .drawer .memory-line");
      check(`an emptied ${id} is refused by its name, and nothing is built`,
        shown.join(" | ") === refusal && (await setupOpen(driver)) && (await statusText(driver)) === before, `${shown.join(" | ")} / ${await statusText(driver)}`);
    }
    await screenshot(driver, "setup-emptied-refused");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "setup-emptied-refused-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  }),

  step("exact turn on another turn", async ({ driver }) => {
    await reloadPage(driver, draftOf({
      board: "QsJd8h",
      ranges: ["AsKhQcTd,AdKcJhTc,AhAc9s9c,KsKd6c6d,9d9h5c5d,ThTs7c7d", "AsKsTc9c,QdQh2c2d,Td9d6s5s,AdAh3c3d,KhKc4s4d,JhJc5s5h"],
    }));
    await openSetup(driver);
    await clickSolve(driver);
    await waitStatus(driver, /^(Solved|Finished|Stopped) /, 300_000);
    await play(driver, "Check", 1);
    await play(driver, "Check", 2);
    await driver.wait(async () => (await driver.findElements(By.css(".chance .deck-card[aria-label='Ace of spades']"))).length > 0, 20_000);
    await driver.findElement(By.css(".chance .deck-card[aria-label='Ace of spades']")).click();
    await driver.wait(async () => (await trailSteps(driver)).length === 3, 20_000);
    const exact = await driver.wait(async () => {
      const found = await driver.findElements(button("Solve this turn exactly"));
      return found.length > 0 && (await found[0].isEnabled()) ? found[0] : null;
    }, 60_000);
    await exact.click();
    await driver.wait(async () => (await driver.findElements(button("Back to the flop solve"))).length > 0, 300_000);
    const paired = await texts(driver, ".turn-panel");
    check("the turn solved exactly names its flop solve", paired.some((t) => t.startsWith("Solved exactly from the flop solve of QsJd8h")), paired.join(" | "));

    // The same flop with another turn: the pair, its panel and its Compare buttons are gone.
    const setup = await openSetup(driver);
    await typeInto(driver, await setup.findElement(By.id("setup-board-text")), "QsJd8h2c");
    await clickSolve(driver);
    await waitStatus(driver, /^(Solving|Solved|Finished|Stopped) /, 300_000);
    await driver.findElement(By.xpath("//div[@aria-label='Study view' and not(ancestor::main[@hidden])]/button[normalize-space(.)='Compare']")).click();
    const after = await inPage(driver, () => ({
      panel: [...document.querySelectorAll(".turn-panel")].map((p) => p.textContent),
      buttons: [...document.querySelectorAll("main:not([hidden]) button")].map((b) => b.textContent)
        .filter((t) => /flop solve/.test(t)),
    }));
    check("a build on another turn forgets the exact turn's flop solve",
      !after.panel.some((t) => t.includes("Solved exactly")) && after.buttons.length === 0, JSON.stringify(after));
    await screenshot(driver, "exact-turn-another-turn");
  }),

  step("three-player measure", async ({ driver }) => {
    await reloadPage(driver, draftOf({
      board: "2c7d9h", ranges: ["AsAhKsKh,AdAcKdKc,AsAdKsKd", "QsQhJsJh,QdQcJdJc,QsQdJsJd"], maxIterations: 1000,
    }));
    await openSetup(driver);
    await choose(driver, "setup-player-count", "3");
    await driver.wait(async () => (await driver.findElements(By.id("setup-range-2"))).length > 0, 5_000);
    await pasteInto(driver, "setup-range-2", "TsTh8s8h,TdTc8d8c,TsTd8s8d");
    // Three seats, three names: the second gives up the two-player "IP".
    const named = await inPage(driver, () => [0, 1, 2].map((s) => {
      const input = document.getElementById(`setup-name-${s}`);
      return input.value || input.placeholder;
    }));
    // The first two range boxes go by the seat names; the third box's own label is another matter.
    const ranges = await inPage(driver, () => [0, 1].map((s) => document.getElementById(`setup-range-${s}`)?.getAttribute("aria-label")));
    check("the setup names three seats apart", named.join(",") === "OOP,MP,IP" && ranges.join(",") === "OOP range,MP range",
      `${named.join(",")} / ${ranges.join(",")}`);
    await screenshot(driver, "three-seats-setup");
    await clickSolve(driver);
    await waitStatus(driver, /^Solving/, 120_000);
    await driver.wait(async () => /[1-9][0-9,]* iterations/.test(await statusText(driver)), 120_000);
    await driver.findElement(button("Stop")).click();
    await waitStatus(driver, /^(Stopped|Finished) /, 60_000);
    const seats = await inPage(driver, () => ({
      switch: [...document.querySelectorAll("main:not([hidden]) .seat-switch button")].map((b) => b.textContent),
      ev: [...document.querySelectorAll("main:not([hidden]) .fact dt")].map((d) => /^(.*) EV\b/.exec(d.textContent.trim())?.[1]).filter((t) => t),
    }));
    check("the seat switch and the EV rows name three seats apart",
      seats.switch.join(",") === "OOP,MP,IP" && seats.ev.join(",") === "OOP,MP,IP", JSON.stringify(seats));
    const measure = await driver.findElement(button("Measure"));
    const title = await measure.getAttribute("title");
    check("Measure's title is the three-player one",
      title === "Searches for a minute for how much each player could win by playing otherwise while the other two keep to the solution. Solving pauses meanwhile.", title);
    await measure.click();
    const seat = "(OOP|MP|IP) (at least [0-9.]+%|none found)";
    const running = new RegExp(`searching for gains from deviating, [0-9]+ s: ${seat} · ${seat} · ${seat}`);
    await driver.wait(async () => running.test(await statusText(driver)), 60_000).catch(() => {});
    const bar = await statusText(driver);
    check("a three-player measure says what it has found so far, seat by seat", running.test(bar) && !/every run-out|best-reply/.test(bar), bar);
    const floor = await inPage(driver, () => [...document.querySelectorAll(".solve-status .status-figure")].map((s) => s.title).find((t) => t.includes("floor")) ?? "");
    check("its title calls the figure a floor", floor.includes("a floor of what a player could win by deviating"), floor);
    await screenshot(driver, "three-player-measure");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "three-player-measure-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  }),
];
