// The Postflop workspace's start screen and setup: the start screen with a spot stored, the workspace at every
// window size and the memory line after memory frees, typing into a large range box, and the setup kept when the
// workspace is left.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { button, By, byLabel, check, countOf, dialogNamed, enginePids, FIGURES, inPage, Key, openExampleSetup, openSetup, pageFolder, pasteInto, reloadPage, screenshot, setupOpen, statusText, step, textOf, typeInto, waitStatus } from "../harness.mjs";

export default [
  step("start screen", async ({ driver }) => {
    // With a spot stored, a fresh page shows the start screen and solves nothing. The steps before may have left
    // none, so this one stores a small spot of its own.
    const draft = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      quorvantaTest.exampleSpot().then((d) => done(JSON.stringify({ ...d, ranges: ["AA", "KK"] })));`);
    await reloadPage(driver, draft);
    await driver.wait(async () => (await driver.findElements(button("Solve my last spot"))).length > 0, 20_000);
    // A saved spot to show, when no earlier step left one.
    if ((await driver.findElements(By.css(".spot-card"))).length === 0) {
      const setup = await openSetup(driver);
      await driver.wait(async () => setup.findElement(button("Save this spot…")).isEnabled(), 10_000);
      await setup.findElement(button("Save this spot…")).click();
      await typeInto(driver, await setup.findElement(By.id("saved-name")), "Start screen card");
      await setup.findElement(By.id("saved-name")).sendKeys(Key.ENTER);
      await setup.findElement(byLabel("Close setup")).click();
    }
    check("the start screen offers Open a Quorvanta solve", (await driver.findElements(button("Open a Quorvanta solve"))).length === 1);
    await driver.wait(async () => (await driver.findElements(By.css(".spot-card"))).length > 0, 10_000);
    // Read in the page: the cards are drawn anew as the list changes.
    const card = await inPage(driver, () => {
      const c = document.querySelector(".spot-card");
      return { name: c?.querySelector("strong")?.textContent ?? "", cards: c?.querySelectorAll(".card-row > *").length ?? 0,
        text: (c?.textContent ?? "").replace(/\s+/g, " ") };
    });
    check("a saved spot's card shows its name, board, pot and stacks",
      card.name !== "" && card.cards >= 3 && /pot [0-9.]+ · stacks [0-9.]+/.test(card.text), card.text);
    await screenshot(driver, "start-screen");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "start-screen-small");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.findElement(By.xpath("(//*[contains(@class,'spot-card')])[1]//button[normalize-space(.)='Edit first']")).click();
    const setup = await driver.wait(async () => (await driver.findElements(dialogNamed("Spot setup")))[0], 5_000);
    const status = await setup.findElement(By.css(".spot-status")).getText();
    check("Edit first opens the setup on that spot, solving nothing", status.startsWith(`This is ${card.name}.`) &&
      /^No spot solved yet$/.test(await statusText(driver)), status);
    await setup.findElement(byLabel("Close setup")).click();
  }),

  step("workspace sizes", async ({ driver }) => {
    // The example solving, at the largest and the smallest window: bars on one line, and a strategy in view. After
    // "the setup kept on leaving" in the order: the example's draft it leaves stored would leave that step's filler
    // less room.
    await driver.findElement(button("Postflop")).click();
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
    await driver.findElement(button("Postflop")).click();
    await waitStatus(driver, new RegExp(FIGURES), 180_000);
    await driver.wait(async () => (await countOf(driver, ".hand-column")) > 0, 60_000);
    // Each bar's parts on one row, the study's top where it was before the figures came, the first hand column's
    // head inside the window without scrolling.
    const layout = () => inPage(driver, () => {
      const oneRow = (selector) => {
        const bar = document.querySelector(selector);
        if (!bar) return null;
        const tops = [...bar.children].filter((c) => c.getClientRects().length > 0).map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2));
        return Math.max(...tops) - Math.min(...tops) <= 4 && bar.scrollWidth <= bar.clientWidth + 1;
      };
      const column = document.querySelector(".hand-column");
      const rect = column ? column.getBoundingClientRect() : null;
      return {
        modebar: oneRow(".modebar"), solveBar: oneRow(".postflop > .solve-bar"), foot: oneRow(".postflop-foot"),
        barHeight: document.querySelector(".postflop > .solve-bar")?.getBoundingClientRect().height ?? 0,
        studyTop: Math.round(document.querySelector(".workspace")?.getBoundingClientRect().top ?? -1),
        column: rect ? { top: Math.round(rect.top), bottom: Math.round(rect.bottom) } : null, height: innerHeight,
        scrolled: document.querySelector(".workspace")?.scrollTop ?? 0,
      };
    });
    const wide = await layout();
    check("at 1440 the mode bar, the Postflop bar and the footer keep one line",
      wide.modebar && wide.solveBar && wide.foot, JSON.stringify(wide));
    await screenshot(driver, "workspace-1440");
    await driver.findElement(button("Stop")).click().catch(() => undefined);
    await driver.findElement(button("Breakdown")).click();
    await driver.executeScript("document.querySelector('.held-cards')?.scrollIntoView({ block: 'center' })");
    await screenshot(driver, "breakdown-1440");
    await driver.findElement(button("Hands")).click();
    const setup = await openSetup(driver);
    // A spot chosen by its situation shows the Spot section's rows: Table, Opens and Calls, then Stacks.
    await setup.findElement(button("Single-raised")).click();
    await screenshot(driver, "setup-1440");
    // The single-raised preset's range heads (role, place and counts) keep to one line at both window sizes.
    const rangeHeads = () => inPage(driver, () => {
      const heads = [...document.querySelectorAll(".range-box .range-head")];
      heads[1]?.scrollIntoView({ block: "center" });
      return heads.map((h) => {
        const tops = [...h.querySelectorAll("label, .range-stats")].map((c) => Math.round(c.getBoundingClientRect().top));
        const label = h.querySelector("label");
        // One line, and nothing of it cut off at its end.
        const whole = !!label && label.scrollWidth <= label.clientWidth + 1 && h.scrollWidth <= h.clientWidth + 1;
        return { text: h.textContent, oneLine: Math.max(...tops) - Math.min(...tops) <= 4 && whole, height: Math.round(h.getBoundingClientRect().height) };
      });
    });
    await driver.wait(async () => (await rangeHeads()).some((h) => h.text.includes("Combos")), 30_000).catch(() => undefined);
    const heads1440 = await rangeHeads();
    check("at 1440 the single-raised preset's range heads keep one line", heads1440.length >= 2 && heads1440.every((h) => h.oneLine), JSON.stringify(heads1440));
    await screenshot(driver, "range-heads-1440");
    await setup.findElement(byLabel("Close setup")).click();
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    // The resize reaches the page a second or more later on a loaded machine: wait for it before the time to settle.
    await driver.wait(() => inPage(driver, () => innerWidth === 1024), 30_000).catch(() => {});
    await driver.sleep(1500);
    const small = await layout();
    check("at 1024 x 680 the mode bar, the Postflop bar and the footer keep one line",
      small.modebar && small.solveBar && small.foot, JSON.stringify(small));
    check("at 1024 x 680 a strategy is in view without scrolling",
      small.column !== null && small.scrolled === 0 && small.column.top + 120 <= small.height, JSON.stringify(small));
    // Several strategy rows of the first hand list stand above the footer without scrolling.
    const rowsInView = await inPage(driver, () => {
      const foot = document.querySelector(".postflop-foot")?.getBoundingClientRect().top ?? innerHeight;
      const list = document.querySelector(".hand-column .vlist");
      if (!list) return 0;
      const bottom = Math.min(foot, innerHeight, list.getBoundingClientRect().bottom);
      return [...list.querySelectorAll(".hand-row")].filter((r) => r.getBoundingClientRect().top >= 0 && r.getBoundingClientRect().bottom <= bottom).length;
    });
    check("at 1024 x 680 several strategy rows are in view above the footer", rowsInView >= 5, `${rowsInView} rows`);
    // Every hand list whole across, and each row's figures inside their list.
    const across = await inPage(driver, () => {
      const lists = document.querySelector(".hand-columns");
      const cut = [...document.querySelectorAll(".hand-column")].flatMap((col) => {
        const right = col.getBoundingClientRect().right;
        return [...col.querySelectorAll(".vlist .hand-row")].slice(0, 3).flatMap((row) =>
          [...row.children].filter((c) => c.getBoundingClientRect().right > right + 1 || c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
      });
      return { lists: lists ? lists.scrollWidth <= lists.clientWidth + 1 && lists.getBoundingClientRect().right <= innerWidth : false, cut: cut.slice(0, 5) };
    });
    check("at 1024 x 680 the hand lists and their figures show whole", across.lists && across.cut.length === 0, JSON.stringify(across));
    await screenshot(driver, "workspace-1024");
    await openSetup(driver);
    await screenshot(driver, "setup-1024");
    const heads1024 = await rangeHeads();
    check("at 1024 x 680 the single-raised preset's range heads keep one line", heads1024.length >= 2 && heads1024.every((h) => h.oneLine), JSON.stringify(heads1024));
    await screenshot(driver, "range-heads-1024");
    await driver.findElement(byLabel("Close setup")).click();
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  }, { onlyByName: true }),

  step("the memory line after memory frees", async ({ driver }) => {
    // The engines are held to a little more than they have mapped (their address-space limit, which their memory
    // figure counts), so the spot on screen no longer fits; then let go, as when another program ends. Runs only by
    // name, after "workspace sizes", whose spot of about 1.4 GB it sizes.
    await driver.findElement(button("Postflop")).click();
    const pids = enginePids();
    const mapped = (pid) => Number(/VmSize:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
    const hold = (tight) => {
      for (const pid of pids) execFileSync("prlimit", ["--pid", String(pid), `--as=${tight ? mapped(pid) + 200_000_000 : "unlimited"}:`]);
    };
    const line = () => textOf(driver, "[role='dialog'][aria-label='Spot setup'] .memory-line");
    const solveOn = () => inPage(driver, () => {
      const b = [...document.querySelectorAll("[role='dialog'][aria-label='Spot setup'] button")].find((x) => x.textContent === "Solve this spot");
      return b ? !b.disabled : null;
    });
    const tooBig = /More than this PC can spare\.$/;
    hold(true);
    try {
      await openSetup(driver);
      await driver.wait(async () => tooBig.test(await line()), 60_000).catch(() => undefined);
      const taken = await line();
      check("with the memory taken the setup says the spot does not fit, and Solve stays on to ask again", tooBig.test(taken) && (await solveOn()) === true, taken);
      await screenshot(driver, "memory-line-taken");
    } finally {
      hold(false);
    }
    // Freed while the setup stays open: Solve reads it anew, and builds.
    await driver.findElement(button("Solve this spot")).click();
    await driver.wait(async () => !(await setupOpen(driver)), 60_000).catch(() => undefined);
    check("Solve reads the memory freed since, and builds", !(await setupOpen(driver)), await line().catch(() => ""));
    await waitStatus(driver, new RegExp(FIGURES), 180_000).catch(() => undefined);
    await driver.findElement(button("Stop")).click().catch(() => undefined);
    // Opened again, the setup reads it again: the figure of now, without the warning.
    await openSetup(driver);
    await driver.wait(async () => /^Needs .+ of .+\./.test(await line()), 60_000).catch(() => undefined);
    const freed = await line();
    check("opened again, the setup's memory line counts the memory freed", /^Needs .+ of .+\./.test(freed) && !tooBig.test(freed), freed);
    await driver.executeScript("document.querySelector(\"[role='dialog'][aria-label='Spot setup'] .memory-line\")?.scrollIntoView({ block: 'center' })");
    await screenshot(driver, "memory-line-freed");
    await driver.findElement(byLabel("Close setup")).click();
  }, { onlyByName: true }),

  step("range typing", async ({ driver }) => {
    // Keystrokes typed at the end of a large range box (the example's): from the edit to the next frame.
    await driver.findElement(button("Postflop")).click();
    const setup = await openSetup(driver);
    const pasted = (await readFile(`${pageFolder}/public/samples/example-oop.txt`, "utf8")).trim();
    await pasteInto(driver, "setup-range-0", pasted);
    // After its pause the box has put break chances after the pasted range's commas.
    await driver.wait(() => inPage(driver, () => document.getElementById("setup-range-0").value.includes("\u200b")), 10_000);
    await setup.findElement(By.id("setup-range-0")).click();
    // The same keystrokes in the range box, then in a bare text area holding the same text (WebKit's own share).
    const keystrokes = (bare) => driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const real = document.getElementById("setup-range-0");
      let box = real;
      if (arguments[0]) {
        box = document.createElement("textarea");
        box.className = real.className;
        box.style.cssText = "position: fixed; top: 0; left: 0; z-index: 99; width: " + real.clientWidth + "px; height: " + real.clientHeight + "px";
        document.body.appendChild(box);
        box.value = real.value;
      }
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
      const times = [];
      let i = 0;
      const next = () => {
        if (i++ === 40) {
          if (box !== real) box.remove();
          return done({ times: times.sort((a, b) => a - b), length: box.value.length });
        }
        const t0 = performance.now();
        document.execCommand(i % 2 ? "insertText" : "delete", false, ",");
        requestAnimationFrame(() => { times.push(performance.now() - t0); setTimeout(next, 40); });
      };
      next();`, bare);
    const timing = await keystrokes(false);
    const bare = await keystrokes(true);
    // Twenty commas typed and twenty deleted: the player's text is the pasted one again, whatever the box shows.
    const same = await inPage(driver, (pasted) => document.getElementById("setup-range-0").value.replaceAll("\u200b", "") === pasted, pasted);
    check("the box holds the range as pasted, without its break chances", same);
    const figure = (t) => `median ${t[20].toFixed(0)} ms, 90th ${t[36].toFixed(0)} ms, slowest ${t[39].toFixed(0)} ms`;
    console.log(`INFO keystroke at the end of a ${timing.length}-character range box, edit to next frame: ${figure(timing.times)}; ` +
      `a bare text area with the same text: ${figure(bare.times)}`);
    await setup.findElement(byLabel("Close setup")).click();
    // A figure taken by hand (E2E_ONLY="range typing"), never a check: in the whole run, with the example solving
    // beside it, the page stopped painting and the run waited without end.
  }, { onlyByName: true }),

  step("the setup kept on leaving", async ({ driver }) => {
    await driver.findElement(button("Postflop")).click();
    // Other data (here a filler) leaves local storage no room for the example's ranges, as a preflop line's
    // handed-over ranges can by themselves.
    const fill = () => inPage(driver, () => {
      for (let n = 6_000_000; n > 0; n -= 100_000) {
        try {
          localStorage.setItem("quorvanta.e2e-filler", "x".repeat(n));
          return n;
        } catch {
          // Over the quota: a little less.
        }
      }
      return 0;
    });
    const startScreen = () => driver.wait(async () => {
      const found = await driver.findElements(button("Solve my last spot"));
      return found.length > 0 && found[0].isEnabled();
    }, 30_000);
    // The last keystrokes in the first range box, then the page goes at once (well within the box's pause).
    const typeAndLeave = (text, leave) => inPage(driver, (text, leave) => {
      const box = document.getElementById("setup-range-0");
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
      document.execCommand("insertText", false, text);
      if (leave) {
        window.quorvantaLeaving = true;
        setTimeout(() => location.reload(), 0);
      }
      // The box shows break chances after the commas of a long range; the player's text is without them.
      return box.value.replaceAll("\u200b", "").length;
    }, text, leave);
    // The page going away answers until the new one comes, and the new one draws nothing until its text faces
    // have loaded: the new document's tab is found and clicked in one in-page step.
    const afterReload = async () => {
      await driver.wait(() => inPage(driver, () => {
        if (window.quorvantaLeaving) return false;
        const tab = [...document.querySelectorAll("button")]
          .find((b) => b.textContent.trim() === "Postflop" && !b.closest("main[hidden]"));
        tab?.click();
        return tab !== undefined;
      }).catch(() => false), 30_000);
      await startScreen();
    };
    const firstBox = async () => {
      await openSetup(driver);
      return inPage(driver, () => {
        const text = document.getElementById("setup-range-0").value.replaceAll("\u200b", "");
        return { length: text.length, tail: text.slice(-12) };
      });
    };
    try {
      // With no indexed database either, a solved spot that cannot be kept says so.
      console.log(`INFO local storage took ${await fill()} characters of filler`);
      await reloadPage(driver);
      await startScreen();
      const noDatabase = await inPage(driver, () => {
        try {
          Object.defineProperty(window, "indexedDB", { get: () => undefined, configurable: true });
        } catch {
          return false;
        }
        return window.indexedDB === undefined;
      });
      if (noDatabase) {
        const setup = await openExampleSetup(driver);
        await setup.findElement(button("Solve this spot")).click();
        await driver.wait(async () => (await countOf(driver, ".draft-note")) > 0, 60_000);
        const note = await textOf(driver, ".draft-note");
        check("a solved spot that cannot be kept for the next start says so",
          note.startsWith("This spot could not be kept for the next start"), note);
        await waitStatus(driver, new RegExp(FIGURES), 180_000);
        await driver.findElement(button("Stop")).click();
        await waitStatus(driver, /^(Stopped|Solved|Finished)/, 60_000);
        // At 1440 only: after a resize here the page once stopped painting under load (two frames never came in 60 s).
        await screenshot(driver, "draft-not-kept");
      } else {
        console.log("INFO the page's indexed database could not be hidden: the note is left to the page's tests");
      }

      // With room in local storage, the keystrokes typed as the page goes are there at the next start.
      await inPage(driver, () => localStorage.removeItem("quorvanta.e2e-filler"));
      await reloadPage(driver);
      await startScreen();
      await openExampleSetup(driver);
      const typed = await typeAndLeave(", AdKdQdJd", true);
      await afterReload();
      const kept = await firstBox();
      check("the range box's last keystrokes as the page went are kept",
        kept.tail.endsWith(", AdKdQdJd") && kept.length === typed, `${kept.length} of ${typed}, ending ${JSON.stringify(kept.tail)}`);

      // Without room there, the setup goes to the indexed database a moment after the edit and is read back.
      await inPage(driver, () => localStorage.removeItem("quorvanta.spot.v1"));
      await fill();
      const typedLarge = await typeAndLeave(", 2c3c4d5d", false);
      await driver.wait(() => inPage(driver, () => localStorage.getItem("quorvanta.spot.v1") === '{"keptIn":"database"}'), 30_000)
        .catch(() => undefined);
      const stored = await inPage(driver, () => localStorage.getItem("quorvanta.spot.v1") ?? "");
      check("a draft too large for local storage is kept in the indexed database", stored === '{"keptIn":"database"}',
        stored.slice(0, 80));
      await reloadPage(driver);
      await startScreen();
      check("the next start shows the start screen, solving nothing", /^No spot solved yet$/.test(await statusText(driver)),
        await statusText(driver));
      const keptLarge = await firstBox();
      check("the large draft is read back whole", keptLarge.tail.endsWith(", 2c3c4d5d") && keptLarge.length === typedLarge,
        `${keptLarge.length} of ${typedLarge}, ending ${JSON.stringify(keptLarge.tail)}`);
      await screenshot(driver, "setup-kept");
      await driver.findElement(byLabel("Close setup")).click();
    } finally {
      await inPage(driver, () => localStorage.removeItem("quorvanta.e2e-filler"));
    }
  }),
];
