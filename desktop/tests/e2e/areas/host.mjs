// Host services: the program's start, the keyboard, the transport to the engines, the Help menu, the samples
// the page serves, the engine endpoint, the update button, diagnostics and the first paint.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { button, By, check, cpuByKind, dialogNamed, enginePids, fileMenuItem, files, FIGURES, focusedText, inPage, Key, loadStretch, ourProcesses, reloadPage, screenshot, statusText, step, waitStatus } from "../harness.mjs";
import { isWebProcess, processesUnderPid } from "../processes.mjs";

// Polls a condition of the processes until it holds or the time is up; the time, there to catch a hang, stretches
// with the machine's load as the driver's waits do.
async function until(test, ms) {
  const end = Date.now() + ms * loadStretch();
  for (;;) {
    if (test()) return true;
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Every open chooser's request as the page sends it with no folder remembered (a new user, or one who only ever
// cancelled): the host's open dialog, with no start folder, cancelled here. Each chooser's call is watched in the
// page, so a chooser that never asked is told apart from one that asked and was cancelled.
const CHOOSERS_ASKED = 5;
async function watchChoosers(driver) {
  await inPage(driver, () => {
    localStorage.removeItem("postflop-save-folder");
    const files = globalThis.quorvantaFiles;
    const real = files.realChooseOpenFile ?? files.chooseOpenFile;
    files.realChooseOpenFile = real;
    window.e2eChoosers = [];
    files.chooseOpenFile = (options) => {
      const asked = real(options);
      asked.then((path) => window.e2eChoosers.push(path === null ? "none" : `chose ${path}`),
        (e) => window.e2eChoosers.push(`${e.name}: ${e.message}`));
      return asked;
    };
  });
}
const choosersAnswered = (driver) => inPage(driver, () => window.e2eChoosers ?? []);
async function chooserCancelled(driver, name, answeredBefore) {
  const answered = await driver.wait(async () => {
    const now = await choosersAnswered(driver);
    return now.length > answeredBefore ? now : false;
  }, 30_000).catch(() => choosersAnswered(driver));
  check(`${name}: the open dialog asked with no folder remembered, and its cancel gives no file`,
    answered.length === answeredBefore + 1 && answered.at(-1) === "none", answered.join(" | "));
  return answered.length;
}

export default [
  step("start", async ({ driver }) => {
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
    // A fresh profile: the welcome opens by itself with its button focused,
    // and Enter on it closes it for good.
    const welcome = await driver.wait(async () => (await driver.findElements(dialogNamed("Getting started")))[0], 10_000);
    check("the welcome opens at the first start", await welcome.isDisplayed());
    const focusedStart = await driver.executeScript("return document.activeElement?.textContent ?? ''");
    check("the welcome's Start has the focus", focusedStart === "Start", focusedStart);
    await screenshot(driver, "welcome");
    await driver.actions().sendKeys(Key.ENTER).perform();
    check("Start closes the welcome", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
    const welcomed = await driver.executeScript("return localStorage.getItem('quorvanta.desktop-welcomed.v1')");
    check("the welcome is remembered", welcomed === "1", String(welcomed));
    await screenshot(driver, "start");
    // The Preflop workspace opens with its setup drawer, which waits for the engine, then tells the memory.
    const preflopSetup = await driver.findElement(By.xpath("//main[@aria-label='Preflop']//aside[@aria-label='Spot setup']"));
    const memoryLine = () => preflopSetup.findElement(By.css(".memory-line")).getText();
    const firstLine = await memoryLine();
    check("the preflop setup is open at the first start", await preflopSetup.isDisplayed());
    const needs = /^Needs [0-9.]+ (GB|MB) of [0-9.]+ (GB|MB)\.$/;
    check("its memory line starts as the engine starting or the memory", firstLine === "Starting the engine…" || needs.test(firstLine), firstLine);
    const memory = await driver.wait(async () => needs.test(await memoryLine()), 60_000).then(memoryLine, () => memoryLine());
    check("then the memory line once the engine answers", needs.test(memory), memory);
    await preflopSetup.findElement(By.xpath(".//button[@aria-label='Close setup']")).click();
    const shot = await screenshot(driver, "start-closed");
    const [r, g, b] = shot.rgb(shot.width - 4, shot.height - 4);
    check("background is #080B10", r === 8 && g === 11 && b === 16, `${shot.width}x${shot.height}, rgb(${r}, ${g}, ${b})`);
  }),

  step("open choosers with no folder remembered", async ({ driver }) => {
    // A solve to open beside: the example, from no stored spot.
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
    await waitStatus(driver, new RegExp(FIGURES), 180_000);
    const pids = enginePids().sort().join(",");
    const folderBefore = await inPage(driver, () => localStorage.getItem("postflop-save-folder"));
    await watchChoosers(driver);
    let answered = 0;
    await fileMenuItem(driver, "Open a Quorvanta solve…");
    answered = await chooserCancelled(driver, "File, Open a Quorvanta solve", answered);
    await fileMenuItem(driver, "Compare with a saved solve…");
    answered = await chooserCancelled(driver, "File, Compare with a saved solve", answered);
    await driver.findElement(By.xpath("//div[@aria-label='Study view']/button[normalize-space(.)='Compare']")).click();
    await driver.findElement(button("Compare with a saved solve…")).click();
    answered = await chooserCancelled(driver, "Compare's own Compare with a saved solve", answered);
    // The Preflop flop-table chooser asks the same way: the host's open dialog without options.
    await inPage(driver, () => { globalThis.quorvantaFiles.chooseOpenFile().catch(() => {}); });
    answered = await chooserCancelled(driver, "the Preflop flop-table chooser's request", answered);
    const alerts = await inPage(driver, () => [...document.querySelectorAll("main:not([hidden]) [role='alert']")].map((e) => e.textContent));
    check("a cancelled open shows no failure", alerts.length === 0, alerts.join(" | "));
    check("the program and its engines live on", (await driver.getTitle()) === "Quorvanta" && enginePids().sort().join(",") === pids,
      `${pids} then ${enginePids().sort().join(",")}`);
    check("the solve is still there", new RegExp(FIGURES).test(await statusText(driver)), await statusText(driver));
    await screenshot(driver, "choosers-cancelled");

    // The start screen's own open, with a spot stored and no folder remembered.
    const draft = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      quorvantaTest.exampleSpot().then((d) => done(JSON.stringify({ ...d, ranges: ["AA", "KK"] })));`);
    await reloadPage(driver, draft);
    await driver.wait(async () => (await driver.findElements(button("Open a Quorvanta solve"))).length > 0, 20_000);
    await watchChoosers(driver);
    await driver.findElement(button("Open a Quorvanta solve")).click();
    await chooserCancelled(driver, "the start screen's Open a Quorvanta solve", 0);
    check("the start screen stays, with no failure", (await driver.findElements(button("Open a Quorvanta solve"))).length === 1 &&
      (await inPage(driver, () => document.querySelectorAll("main:not([hidden]) [role='alert']").length)) === 0);
    const stored = await inPage(driver, () => localStorage.getItem("postflop-save-folder"));
    check("a cancel remembers no folder", stored === null, String(stored));
    // The folder the steps before remembered, for those after.
    if (folderBefore !== null) await inPage(driver, (f) => localStorage.setItem("postflop-save-folder", f), folderBefore);
    await screenshot(driver, "start-screen-chooser-cancelled");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "start-screen-chooser-cancelled-small");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  }, { answers: Array(CHOOSERS_ASKED).fill("") }),

  step("keyboard", async ({ driver }) => {
    await driver.executeScript("document.activeElement?.blur(); window.focus();");
    const reached = new Set();
    for (let i = 0; i < 6; i++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      reached.add(await driver.executeScript("return document.activeElement?.textContent ?? ''"));
    }
    check("Tab reaches both mode buttons", reached.has("Preflop") && reached.has("Postflop"), [...reached].join(" | "));
  }),

  step("a redrawn element read again", async ({ driver }) => {
    // The run's own guard: an element the page replaces after the driver found it is read again where it now is
    // (and the log says so), rather than failing the step as a stale element.
    const put = (text) => inPage(driver, (text) => {
      document.getElementById("e2e-probe")?.remove();
      const probe = Object.assign(document.createElement("output"), { id: "e2e-probe", textContent: text });
      document.body.append(probe);
    }, text);
    await put("first");
    const probe = await driver.findElement(By.id("e2e-probe"));
    const [inList] = await driver.findElements(By.id("e2e-probe"));
    await put("second");
    const read = await probe.getText().catch((e) => `failed: ${e.name}`);
    const listed = await inList.getAttribute("id").then(() => inList.getText()).catch((e) => `failed: ${e.name}`);
    const handed = await driver.executeScript("return arguments[0].textContent", probe).catch((e) => `failed: ${e.name}`);
    check("a replaced element is found again for a read, from a list and for a script", [read, listed, handed].join() === "second,second,second",
      [read, listed, handed].join(" | "));
    await inPage(driver, () => document.getElementById("e2e-probe")?.remove());
  }),

  step("transport", async ({ driver }) => {
    // The Preflop workspace starts its engine at once; the three-way endpoint's waits for its first request.
    const text = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      quorvantaTest.postThreeWay(22).then(() => done("answered"), (e) => done(e.name + ": " + e.message));`);
    check("a request before start", text === "EngineFailure: The three-way engine stopped, most likely for want of memory.", text);
  }),

  step("help menu", async ({ driver }) => {
    // Reached and worked by keyboard only.
    await driver.executeScript("document.activeElement?.blur(); window.focus();");
    let onHelp = false;
    for (let i = 0; i < 12 && !onHelp; i++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      onHelp = (await focusedText(driver)) === "Help";
    }
    check("Tab reaches the Help button", onHelp);
    await driver.actions().sendKeys(Key.ENTER).perform();
    const menus = await driver.findElements(By.xpath("//*[@role='menu' and @aria-label='Help']"));
    check("Enter opens the Help menu", menus.length === 1);
    // The menu gives the focus to its first item once it has rendered.
    await driver.wait(async () => (await focusedText(driver)).startsWith("Getting started"), 5_000).catch(() => {});
    const expanded = await driver.findElement(button("Help")).getAttribute("aria-expanded");
    check("the Help button tells that its menu is open", expanded === "true", expanded);
    const first = await focusedText(driver);
    check("the focus is on the first item", first.startsWith("Getting started"), first);
    const titles = await Promise.all(
      (await driver.findElements(By.xpath("//*[@role='menu']//*[@role='menuitem']/strong"))).map((t) => t.getText()));
    check("the Help menu's items", titles.join(" | ") === "Getting started | Send feedback | Copy diagnostics | What's new",
      titles.join(" | "));
    await screenshot(driver, "help");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    check("Escape closes the Help menu", (await driver.findElements(By.xpath("//*[@role='menu']"))).length === 0);
    const back = await focusedText(driver);
    check("the focus is back on Help", back === "Help", back);
    // Getting started from the menu, by keyboard; Escape closes it again.
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(async () => (await focusedText(driver)).startsWith("Getting started"), 5_000);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(async () => (await driver.findElements(dialogNamed("Getting started"))).length === 1, 5_000).catch(() => {});
    check("Getting started opens the welcome", (await driver.findElements(dialogNamed("Getting started"))).length === 1);
    // The dialog takes the focus once it has rendered.
    await driver.wait(async () => (await focusedText(driver)) === "Start", 5_000);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    check("Escape closes the welcome", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
  }),

  step("samples", async ({ driver }) => {
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const t = quorvantaTest;
      const board = t.parseCards("QsJd8h7h");
      Promise.all(["samples/example-oop.txt", "samples/example-ip.txt"].map((p) => fetch(p).then((r) => r.text())))
        .then(([oop, ip]) => {
          const started = performance.now();
          const ipStats = t.rangeStats(ip, board);
          const statsMs = performance.now() - started;
          const filterStarted = performance.now();
          const built = t.rangeFromFilter("AxKx", [], 100);
          const filterMs = performance.now() - filterStarted;
          done({ oop: t.rangeStats(oop, board), ip: ipStats, statsMs, filterMs, built: built.count });
        }, (e) => done({ error: String(e) }));`);
    if (r.error) throw new Error(r.error);
    for (const [who, count] of [["oop", 14_728], ["ip", 27_089]]) {
      const s = r[who];
      check(`the ${who} sample is served and counted`, s.hands === count && s.blocked === 0 && s.repeats === 0 && s.error === null,
        JSON.stringify({ hands: s.hands, blocked: s.blocked, repeats: s.repeats, error: s.error }));
    }
    check("the range builder in the window", r.built === 4_894, String(r.built));
    console.log(`INFO rangeStats of the IP sample in the window: ${r.statsMs.toFixed(1)} ms`);
    console.log(`INFO rangeFromFilter("AxKx") over 270,725 hands in the window: ${r.filterMs.toFixed(1)} ms`);
  }),

  step("engine", async ({ driver }) => {
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const t = quorvantaTest;
      const post = async (op, arg, text) => {
        const response = await fetch(t.endpointAddress("engine"), {
          method: "POST", headers: { "Content-Type": "text/plain" },
          body: t.encodeFrame(op, arg, new TextEncoder().encode(text ?? "")),
        });
        const a = t.decodeAnswer(new Uint8Array(await response.arrayBuffer()));
        return { status: response.status, code: a?.code, text: a ? new TextDecoder().decode(a.bytes) : "" };
      };
      (async () => {
        const spot = t.buildSpot(await t.exampleSpot());
        await post(0, 0);
        const created = await post(1, 0, JSON.stringify(spot));
        if (created.code < 0) return done({ error: created.text });
        const info = await post(3, created.code);
        await post(2, created.code);
        done({ info: info.text });
      })().catch((e) => done({ error: String(e) }));`);
    if (r.error) throw new Error(r.error);
    check("the engine counts the example's hands as the page does", r.info.includes('"hands":[14728,27089]'), r.info.slice(0, 200));
  }),

  step("engine paths", async ({ driver }) => {
    // From the page itself: a three-player save (96) and a folder of saved solves (52) outside
    // everything the user chose are refused by the bridge before the engine sees them, and nothing
    // is written: not the file, not a part file, not the folder, and an unrelated file stays as it was.
    const outside = `${dirname(files)}/outside-the-grants`;
    rmSync(outside, { recursive: true, force: true });
    mkdirSync(outside, { recursive: true });
    const unrelated = `${outside}/notes.txt`;
    writeFileSync(unrelated, "mine");
    const r = await driver.executeAsyncScript(`
      const [outside, unrelated, done] = arguments;
      const t = quorvantaTest;
      const post = async (endpoint, op, payload) => {
        const response = await fetch(t.endpointAddress(endpoint), {
          method: "POST", headers: { "Content-Type": "text/plain" }, body: t.encodeFrame(op, 0, payload),
        });
        const a = t.decodeAnswer(new Uint8Array(await response.arrayBuffer()));
        return { status: response.status, code: a?.code, text: a ? new TextDecoder().decode(a.bytes) : "" };
      };
      const text = (s) => new TextEncoder().encode(s);
      const saveTo = (path) => {
        const head = text("PLOSAVE1 chosen by the page");
        const out = new Uint8Array(4 + head.length + text(path).length);
        new DataView(out.buffer).setUint32(0, head.length, true);
        out.set(head, 4);
        out.set(text(path), 4 + head.length);
        return out;
      };
      (async () => {
        await post("threeway", 0, new Uint8Array());
        await post("preflop", 0, new Uint8Array());
        done({
          made: await post("threeway", 96, saveTo(outside + "/made.plosolve")),
          replaced: await post("threeway", 96, saveTo(unrelated)),
          nul: await post("threeway", 96, saveTo(outside + "/y.part\\u0000.plosolve")),
          opened: await post("threeway", 97, text(JSON.stringify({ path: unrelated, offset: 0 }))),
          table: await post("preflop", 40, text(JSON.stringify({ postflop: { grain: "equity", flopTable: unrelated } }))),
          folder: await post("preflop", 52, text(JSON.stringify({ path: outside + "/made/by/setFolder" }))),
          listing: await post("preflop", 48, new Uint8Array()),
        });
      })().catch((e) => done({ error: String(e) }));`, outside, unrelated);
    if (r.error) throw new Error(r.error);
    const refused = (a) => a.status === 200 && a.code === -1 && a.text === "That file was not chosen here.";
    check("operation 96 outside the grants is refused by the bridge", refused(r.made) && refused(r.replaced) && refused(r.nul),
      JSON.stringify([r.made, r.replaced, r.nul]));
    check("operation 97 outside the grants is refused by the bridge", refused(r.opened), JSON.stringify(r.opened));
    check("operation 52 outside the grants is refused by the bridge", refused(r.folder), JSON.stringify(r.folder));
    check("a spot's flop table outside the grants is refused by the bridge", refused(r.table), JSON.stringify(r.table));
    const left = readdirSync(outside).sort();
    check("nothing is written outside the grants", left.length === 1 && left[0] === "notes.txt" && readFileSync(unrelated, "utf8") === "mine",
      left.join(", "));
    check("the folder of saved solves stays where it was",
      r.listing.code === 0 && !r.listing.text.includes("outside-the-grants"), r.listing.text.slice(0, 200));
    rmSync(outside, { recursive: true, force: true });
  }),

  step("update button", async ({ driver }) => {
    // A fresh page checks for an update 8 s after it loads, so the check is still to come. No update
    // server is reachable here: the page's fetch answers the check (op 67)
    // with a newer version; everything else, the install included, goes to
    // the real program, which has nothing pending and says so.
    await reloadPage(driver);
    await driver.executeScript(`
      const real = window.fetch;
      window.fetch = (url, init) => {
        const body = init?.body;
        if (body instanceof Uint8Array && new DataView(body.buffer, body.byteOffset).getUint32(0, true) === 67) {
          const text = new TextEncoder().encode('{"available":{"notes":"Faster flops.","version":"9.9.9"},"current":"1.0.1"}');
          const answer = new Uint8Array(12 + text.length);
          new DataView(answer.buffer).setUint32(8, text.length, true);
          answer.set(text, 12);
          return Promise.resolve(new Response(answer));
        }
        return real(url, init);
      };`);
    const update = await driver.wait(async () => (await driver.findElements(button("Update to 9.9.9")))[0], 15_000);
    check("the update button shows the version", await update.isDisplayed());
    check("its tooltip is the notes", (await update.getAttribute("title")) === "Faster flops.");
    await update.click();
    await driver.findElement(dialogNamed("Update to Quorvanta 9.9.9"));
    await screenshot(driver, "update");
    await driver.findElement(button("Update now")).click();
    const failure = await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='alert']")))[0], 30_000);
    const said = await failure.getText();
    check("a refused install shows the program's sentence", said === "No update was found to install.", said);
    check("Update now can be pressed again", await driver.findElement(button("Update now")).isEnabled());
    await driver.findElement(button("Later")).click();
    check("Later closes the dialog and keeps the button",
      (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0 &&
      (await driver.findElements(button("Update to 9.9.9"))).length === 1);
  }),

  step("diagnostics", async ({ driver }) => {
    // Last: it starts the preflop engine, which the transport check above
    // needs not to be running.
    execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: "", stdio: ["pipe", "ignore", "ignore"] });
    // The engine's facts come behind a preflop request in flight, and the web view takes a text for the clipboard
    // only while the click still counts as the user's: a solve an earlier step left running is stopped first.
    const mode = await driver.findElement(By.css("nav.modebar button[aria-pressed='true']")).getText();
    await driver.findElement(button("Preflop")).click();
    const running = await driver.findElements(By.xpath("//main[@aria-label='Preflop']//button[normalize-space(.)='Stop']"));
    if (running.length > 0) {
      await running[0].click();
      await driver.wait(async () => !/^(Solving|Stopping)/.test(await driver.findElement(By.css("main[aria-label='Preflop'] .status-word")).getText()),
        60_000 * loadStretch()).catch(() => {});
    }
    await driver.findElement(button(mode)).click();
    const copyDiagnostics = async () => {
      await driver.findElement(button("Help")).click();
      await driver.findElement(By.xpath("//*[@role='menuitem'][strong='Copy diagnostics']")).click();
      const dialog = await driver.wait(async () => (await driver.findElements(dialogNamed("Diagnostics")))[0], 30_000);
      return { dialog, text: await dialog.findElement(By.css("pre")).getText() };
    };
    const copiedLine = "Copied. Paste it into your email to support@quorvanta.com.";
    let { dialog, text } = await copyDiagnostics();
    for (let again = 1; again <= 2 && text !== copiedLine && text.startsWith("Quorvanta for Linux "); again++) {
      // Refused, with the text shown to copy by hand, as the page does when the facts come too late for the click
      // (an engine starting, or a page busy beside a running solve on a loaded machine): the user clicks again.
      console.log(`INFO the clipboard refused copy ${again} (load ×${loadStretch().toFixed(1)}); asked again`);
      await dialog.findElement(button("Close")).click();
      ({ dialog, text } = await copyDiagnostics());
    }
    const lines = text.split("\n");
    check("one click copies the diagnostics", text === copiedLine, lines[0]);
    // The window hands the text to the display's clipboard on its own time.
    const clipboard = () => {
      try {
        return execFileSync("xclip", ["-o", "-selection", "clipboard"], { timeout: 5_000 }).toString();
      } catch {
        return "";
      }
    };
    await driver.wait(async () => clipboard().startsWith("Quorvanta for Linux "), 10_000 * loadStretch()).catch(() => {});
    const copied = clipboard().split("\n");
    check("the clipboard holds them", copied[0] === "Quorvanta for Linux 1.0.1" &&
      /^Memory: \d+\.\d GB, \d+ logical cores, \d+ threads for preflop$/.test(copied[2] ?? ""), copied.join(" | "));
    await screenshot(driver, "diagnostics");
    await driver.findElement(button("Close")).click();
    check("Close closes the diagnostics", (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0);
    const update = await driver.findElements(By.xpath("//button[starts-with(normalize-space(.), 'Update to')]"));
    console.log(`INFO update button after the check: ${update.length === 0 ? "none (no newer version reachable)" : "shown"}`);
  }),

  step("first paint", async ({ driver }) => {
    const paint = await driver.executeScript(
      "return performance.getEntriesByType('paint').map((e) => e.name + ' ' + e.startTime.toFixed(0) + ' ms').join(', ')");
    console.log(`INFO paint after the page's navigation start (reloaded page): ${paint}`);
  }),

  step("the notice of a page loaded again", async ({ driver }) => {
    // The window loads the page again with "?recovered=" after its web process ended; the session would not
    // survive a real end, so the page is loaded so by hand, the player having been on Postflop.
    await driver.findElement(button("Postflop")).click();
    const page = (await driver.getCurrentUrl()).split("?")[0];
    await driver.get(`${page}?recovered=crashed`);
    await driver.wait(async () => (await driver.findElements(By.css(".page-notice"))).length > 0, 20_000);
    const shown = await inPage(driver, () => ({
      notice: document.querySelector(".page-notice span")?.textContent ?? "",
      mode: document.querySelector("nav.modebar button[aria-pressed='true']")?.textContent ?? "",
      query: location.search,
    }));
    check("the page loaded again opens on the mode the player was on", shown.mode === "Postflop", shown.mode);
    check("its notice says what came back and what did not",
      /^The window's page stopped unexpectedly and was loaded again\. Back as they were: .*Not back: the solves it held, and the Preflop setup on screen/.test(shown.notice),
      shown.notice);
    check("the query is dropped, so a reload by hand is an ordinary start", shown.query === "", shown.query);
    await screenshot(driver, "recovered-1440");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "recovered-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    await driver.findElement(By.css(".page-notice button")).click();
  }),

  // Last in its window: WebDriver's session ends with the web process, so the page that comes back is seen
  // through the processes under the program this run's driver started.
  step("web process ends", async ({ driver }) => {
    // A solve running, then the page's web process killed as a crash would end it.
    await driver.executeScript("localStorage.removeItem('quorvanta.spot.v1')");
    await reloadPage(driver);
    await waitStatus(driver, new RegExp(FIGURES), 180_000);
    // The workspace with a strategy in view, at the largest and the smallest window.
    await screenshot(driver, "solving-1440");
    await driver.manage().window().setRect({ width: 1024, height: 680 });
    await screenshot(driver, "solving-1024");
    await driver.manage().window().setRect({ width: 1440, height: 900 });
    const program = ourProcesses().find((p) => p.depth === 1);
    const under = () => processesUnderPid(program.pid);
    const before = enginePids();
    const web = under().filter(isWebProcess).map((p) => p.pid);
    check("the window has one web process", web.length === 1, web.join(", "));
    // After every step before this one (preflop hand-overs, MonkerSolver imports), the web process keeps far fewer
    // mappings than the kernel allows: at the limit WebKit's allocator froze the page.
    const mappings = web.map((pid) => readFileSync(`/proc/${pid}/maps`, "utf8").split("\n").length - 1);
    const limit = Number(readFileSync("/proc/sys/vm/max_map_count", "utf8"));
    check("the web process keeps its mappings well below the kernel's limit", mappings.every((n) => n < limit / 4),
      `${mappings.join(", ")} of ${limit}`);
    const killed = Date.now();
    for (const pid of web) process.kill(pid, "SIGKILL");
    // Ended, however long a loaded machine takes to notice the dead page (over 20 s at a load of 60 on 8 cores).
    const gone = await until(() => before.every((pid) => !existsSync(`/proc/${pid}`)), 60_000);
    check("the engines that served the dead page are ended", before.length > 0 && gone, before.join(", "));
    // The page is loaded again in a new web process, and that page starts its engines afresh.
    const back = await until(() => under().some((p) => isWebProcess(p) && !web.includes(p.pid)) &&
      enginePids().some((pid) => !before.includes(pid)), 60_000);
    const after = Date.now() - killed;
    console.log(`INFO page loaded again and its engine started after its web process was killed: ${after} ms`);
    // A new web process, the page and its engine: 8 to 24 s with the machine at a load of 40 on 8 cores. That it
    // comes back is the behaviour; how soon is the machine's, so the wait only catches a page that never does.
    check("the page comes back in a new web process", back, `${after} ms`);
    // The new page's first requests (its start screen's figures) may still be at work on a loaded machine, so
    // the engines get a few windows of 2 s to fall quiet; a solve or a spinning engine uses 2 CPU s or more in
    // every one of them.
    const windows = [];
    for (let i = 0; i < 5 && !(windows.at(-1) < 0.5); i++) {
      const cpu0 = cpuByKind().engines;
      await new Promise((r) => setTimeout(r, 2_000));
      windows.push(cpuByKind().engines - cpu0);
    }
    check("no engine works on for nobody", windows.at(-1) < 0.5, `${windows.map((b) => b.toFixed(2)).join(", ")} CPU s in windows of 2 s`);
    // The driver cannot close a window whose session it lost: the program is ended here.
    process.kill(program.pid, "SIGTERM");
  }),
];
