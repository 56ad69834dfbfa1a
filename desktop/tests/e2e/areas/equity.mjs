// The equity calculator: two remembered lists of 5,000 hands sampled to the stopping rule.
import { button, By, check, screenshot, step } from "../harness.mjs";

export default [
  step("equity", async ({ driver }) => {
    // Two lists of 5,000 hands each, remembered from an earlier visit: sampled on every worker until the stopping rule.
    const list = (seed) => {
      // mulberry32: 32-bit integer steps only.
      let x = seed >>> 0;
      const next = () => {
        x = (x + 0x6d2b79f5) >>> 0;
        let t = Math.imul(x ^ (x >>> 15), 1 | x);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
      };
      const hands = new Set();
      while (hands.size < 5_000) {
        const cards = new Set();
        while (cards.size < 4) cards.add(Math.floor(next() * 52));
        hands.add([...cards].sort((a, b) => b - a).map((c) => "23456789TJQKA"[c >> 2] + "cdhs"[c & 3]).join(""));
      }
      return [...hands].join(",");
    };
    await driver.executeScript("localStorage.setItem('quorvanta.equity.v1', arguments[0])",
      JSON.stringify({ board: "", dead: "", players: [list(1), list(2)] }));
    const cores = await driver.executeScript("return navigator.hardwareConcurrency");
    const workers = Math.max(1, Math.min(8, cores - 1));
    const shares = async () => (await Promise.all((await driver.findElements(By.css(".equity-share"))).map((e) => e.getText()))).join(" ");
    // Timed in the page, from the click or the new text to the status line's change, so the driver's own
    // round trips are not counted.
    const timed = (element, action, prefix) => driver.executeAsyncScript(`
      const [element, action, prefix, done] = arguments;
      const started = performance.now();
      const look = () => {
        const line = document.querySelector(".equity-status");
        return line && line.textContent.startsWith(prefix) ? line.textContent : null;
      };
      // The first line after the action: the old figures must not stay beside new boxes.
      let first = null;
      const watch = new MutationObserver(() => {
        first ??= document.querySelector(".equity-status")?.textContent ?? "";
        const text = look();
        if (text) { watch.disconnect(); done({ text, first, ms: Math.round(performance.now() - started) }); }
      });
      watch.observe(document.body, { subtree: true, childList: true, characterData: true });
      if (action === "click") element.click();
      else {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(element, action);
        element.dispatchEvent(new Event("input", { bubbles: true }));
      }`, element, action, prefix);
    const done = /^Done: [\d,]+ deals drawn at random, within ±0\.(0\d|10) points 19 times in 20\.$/;
    await driver.manage().setTimeouts({ script: 120_000 });
    await driver.findElement(button("Postflop")).click();
    const tab = await driver.findElement(By.xpath("//nav[@aria-label='Postflop tabs']/button[normalize-space(.)='Equity']"));
    const ranges = await timed(tab, "click", "Done:");
    check("two remembered lists of hands are sampled until the figures are precise enough", done.test(ranges.text), ranges.text);
    console.log(`INFO equity, two 5,000-hand lists on ${workers} workers (${cores} cores): ${ranges.text} ${ranges.ms} ms from opening the tab (250 ms of it waiting for more input)`);
    await screenshot(driver, "equity-ranges");
    // "Start again": the default players on an empty board, sampled too.
    const sampled = await timed(await driver.findElement(button("Start again")), "click", "Done:");
    check("Start again samples the default players on an empty board", done.test(sampled.text) && sampled.first === "Working it out…",
      `${sampled.first} → ${sampled.text}`);
    console.log(`INFO equity, AsAhKsKh vs JdTd9c8c on ${workers} workers: ${sampled.text} ${sampled.ms} ms (250 ms of it waiting for more input)`);
    // The same players on a flop: every board dealt, exactly.
    const board = await driver.findElement(By.css("input[placeholder='None, or QsJd8h']"));
    const exact = await timed(board, "Qh7s2d", "Exact:");
    check("the Equity tab deals every flop board exactly", exact.text === "Exact: 820 boards dealt." && !exact.first.startsWith("Done"),
      `${exact.first} → ${exact.text}`);
    check("AsAhKsKh against JdTd9c8c on Qh7s2d", (await shares()) === "81.95% 18.05%", await shares());
    console.log(`INFO equity, exact 820-board flop shown ${exact.ms} ms after the board was typed (250 ms of it waiting for more input)`);
    await screenshot(driver, "equity-exact");
    // The two lists again, typed this time, on workers that have run before.
    const boxes = await driver.findElements(By.css(".equity-player input"));
    await driver.executeScript(`
      const [box, text] = arguments;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, text);
      box.dispatchEvent(new Event("input", { bubbles: true }));`, boxes[1], list(2));
    await driver.executeScript(`
      const [box] = arguments;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, "");
      box.dispatchEvent(new Event("input", { bubbles: true }));`, board);
    const again = await timed(boxes[0], list(1), "Done:");
    check("typed lists are sampled too", done.test(again.text), again.text);
    console.log(`INFO equity, the two lists again on warm workers: ${again.text} ${again.ms} ms (250 ms of it waiting for more input)`);
    await driver.manage().setTimeouts({ script: 60_000 });
    await driver.findElement(By.xpath("//nav[@aria-label='Postflop tabs']/button[normalize-space(.)='Study']")).click();
    await driver.findElement(button("Preflop")).click();
  }),
];
