// The two workspaces' status bars at the largest and the smallest window: one line each, and what does not
// fit ends in an ellipsis with the whole line as the status's title, never a word cut off.
import { button, check, FIGURES, inPage, loadStretch, openExampleSetup, postflopFit, postflopFits, quickHeadsUpSetup, reloadPage, screenshot, step, waitStatus } from "../harness.mjs";

/**
 * How a status shows at its width, read in one in-page step. With `squeeze` the status is held to that many
 * pixels while it is read, so the cut is seen whatever the solve's figures are just now.
 */
const fitOf = (driver, selector, squeeze = 0) => inPage(driver, (selector, squeeze) => {
  const status = document.querySelector(selector);
  if (!status) return null;
  if (squeeze > 0) status.style.maxWidth = `${squeeze}px`;
  try {
    const parts = [...status.children].filter((c) => c.getClientRects().length > 0);
    const middles = parts.map((c) => { const r = c.getBoundingClientRect(); return Math.round(r.top + r.height / 2); });
    const cut = status.scrollWidth > status.clientWidth + 1;
    const text = (status.textContent ?? "").replace(/\s+/g, " ").trim();
    const squeezed = (s) => s.replace(/[\s·]+/g, "");
    return {
      oneLine: middles.length > 0 && Math.max(...middles) - Math.min(...middles) <= 4,
      cut,
      ellipsis: getComputedStyle(status).textOverflow === "ellipsis",
      // The title holds the whole line: the same words in the same order (the parts' spacing aside).
      titled: squeezed(status.title) === squeezed(text),
      barInside: (() => { const bar = status.closest(".solve-bar"); return !!bar && bar.scrollWidth <= bar.clientWidth + 1; })(),
      text,
      title: status.title,
      width: status.clientWidth,
    };
  } finally {
    if (squeeze > 0) status.style.maxWidth = "";
  }
}, selector, squeeze);

/** The fit holds: one line, inside the bar, and a cut status ends in an ellipsis and carries the whole line. */
const fits = (f) => !!f && f.oneLine && f.barInside && (!f.cut || (f.ellipsis && f.titled));

const resize = async (driver, width, height) => {
  await driver.manage().window().setRect({ width, height });
  await driver.wait(() => inPage(driver, (w) => innerWidth <= w && innerWidth > w - 40, width), 10_000);
};

const POSTFLOP = "main[aria-label='Postflop'] .postflop > .solve-bar .solve-status";
const PREFLOP = "main[aria-label='Preflop'] .preflop > .solve-bar .solve-status";

/** The Postflop status and both EV facts as shown, read in one in-page step. */
const stoppedFigures = (driver) => inPage(driver, (selector) => {
  const status = document.querySelector(selector);
  const evs = [...document.querySelectorAll("main[aria-label='Postflop'] .facts .fact")]
    .filter((f) => / EV/.test(f.querySelector("dt")?.textContent ?? ""))
    .map((f) => (f.querySelector("dd")?.textContent ?? "").trim());
  return { status: (status?.textContent ?? "").replace(/\s+/g, " ").trim(), evs };
}, POSTFLOP);

export default [
  step("status bars fit", async ({ driver }) => {
    // The example solving, whatever earlier steps left on screen: a page started with no spot stored solves it.
    await driver.findElement(button("Postflop")).click();
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
    await waitStatus(driver, new RegExp(FIGURES), 180_000);
    // One solve at a time: the two together starved the web process on a loaded machine.
    const sizes = [[1440, 900], [1024, 680]];
    const checkAt = async (name, selector, width) => {
      const shown = await fitOf(driver, selector);
      check(`at ${width} the ${name} status keeps to one line and ends in an ellipsis where it is cut`, fits(shown), JSON.stringify(shown));
      // Held narrow, the status must be cut: the ellipsis and the title are seen, whatever the figures now.
      const narrow = await fitOf(driver, selector, 180);
      check(`at ${width} a ${name} status too long for its room ends in an ellipsis, the whole line in its title`,
        fits(narrow) && narrow.cut, JSON.stringify(narrow));
      await screenshot(driver, `status-${name.toLowerCase()}-${width}`);
    };
    const unitWas = await driver.findElement(button("% of pot")).getAttribute("aria-pressed");
    try {
      // The EVs in the longer of their units.
      await driver.findElement(button("% of pot")).click();
      for (const [width, height] of sizes) {
        await resize(driver, width, height);
        await checkAt("Postflop", POSTFLOP, width);
        // While the solve runs the EVs are mostly of an earlier check, and say so: a state that shows it, unless
        // the solve ends first; the layout is read in the same in-page step as the state.
        let fit = null;
        await driver.wait(async () => (fit = await postflopFit(driver)) !== null && (fit.note !== "" || !/^Solving/.test(fit.text)),
          30_000 * loadStretch()).catch(() => undefined);
        check(`at ${width} the exploitability shows whole and each EV keeps to one line`, postflopFits(fit) && fit.figure === true, JSON.stringify(fit));
      }
      if (unitWas !== "true") await driver.findElement(button("mchip")).click();
      const stopPostflop = await driver.findElements(button("Stop"));
      if (stopPostflop.length) await stopPostflop[0].click().catch(() => undefined);
      await resize(driver, 1440, 900);
      const { pane, drawer } = await quickHeadsUpSetup(driver);
      await drawer.findElement(button("Solve this spot")).click();
      await driver.wait(async () => /iteration/.test(await inPage(driver, (s) => document.querySelector(s)?.textContent ?? "", PREFLOP)), 120_000);
      try {
        for (const [width, height] of sizes) {
          await resize(driver, width, height);
          await checkAt("Preflop", PREFLOP, width);
        }
        // Held to a narrow bar, the detail gives way whole figures at a time: the picture shows no figure cut.
        await inPage(driver, (s) => { document.querySelector(s).style.maxWidth = "420px"; }, PREFLOP);
        await screenshot(driver, "status-preflop-1024-narrow");
        await inPage(driver, (s) => { document.querySelector(s).style.maxWidth = ""; }, PREFLOP);
      } finally {
        const stop = await pane.findElements(button("Stop"));
        if (stop.length) await stop[0].click().catch(() => undefined);
      }
    } finally {
      await resize(driver, 1440, 900);
    }
  }),
  // The setup's two range boxes at the largest and the smallest window: each box's head (the seat, its place and
  // its counts) on one line, as wide as the box, below the section's buttons.
  step("range boxes at two sizes", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    try {
      for (const [width, height] of [[1440, 900], [1024, 680]]) {
        await resize(driver, width, height);
        await openExampleSetup(driver);
        const heads = await inPage(driver, () => [...document.querySelectorAll("[role=dialog] .range-box .range-head")].map((l) => {
          const range = document.createRange();
          range.selectNodeContents(l);
          const rects = [...range.getClientRects()].filter((r) => r.width > 0);
          // A piece that starts below the first line's bottom is on a line of its own.
          const firstBottom = Math.min(...rects.map((r) => r.bottom));
          const lines = rects.length === 0 ? 0 : 1 + new Set(rects.filter((r) => r.top >= firstBottom - 1).map((r) => Math.round(r.top))).size;
          const box = l.closest(".range-box").getBoundingClientRect();
          return { text: l.textContent.replace(/\s+/g, " ").trim(), lines, full: l.getBoundingClientRect().width >= box.width - 1 };
        }));
        check(`at ${width} both range boxes keep their head to one line across the box`, heads.length === 2 && heads.every((h) => h.lines === 1 && h.full),
          JSON.stringify(heads));
        await inPage(driver, () => document.querySelector("[role=dialog] .range-box")?.closest("section, .setup-section")?.scrollIntoView({ block: "start" }));
        await screenshot(driver, `setup-range-boxes-${width}`);
      }
    } finally {
      await resize(driver, 1440, 900);
    }
  }),
  // A stop lands between two quality checks: what stays on screen must be the figures of the iteration it stopped
  // at, never an older one read as current, and no figure may read "measuring…" once nothing measures.
  step("figures at a stop", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    const cases = [
      // At once: before the first check has come back.
      ["at once", /^Solving/],
      // Once the figure on screen is older than the count beside it.
      ["after a check", /exploitable at [0-9,]+ iterations?/],
    ];
    try {
      for (const [when, ready] of cases) {
        const setup = await openExampleSetup(driver);
        await setup.findElement(button("Solve this spot")).click();
        await driver.wait(async () => ready.test((await stoppedFigures(driver)).status), 180_000);
        await driver.findElement(button("Stop")).click();
        await driver.wait(async () => /^(Stopped|Finished|Solved)/.test((await stoppedFigures(driver)).status), 60_000);
        const shown = await stoppedFigures(driver);
        check(`a stop ${when} shows the exploitability of the iteration it stopped at`,
          /^Stopped ?[<0-9.]+% exploitable/.test(shown.status) && !/ at [0-9,]+ iteration/.test(shown.status), JSON.stringify(shown));
        check(`a stop ${when} leaves both EVs measured`, shown.evs.length === 2 && shown.evs.every((t) => !/measuring|not measured/.test(t)),
          JSON.stringify(shown));
      }
      for (const [width, height] of [[1440, 900], [1024, 680]]) {
        await resize(driver, width, height);
        await screenshot(driver, `status-after-stop-${width}`);
      }
    } finally {
      await resize(driver, 1440, 900);
    }
  }),
];
