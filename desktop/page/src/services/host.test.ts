import { describe, expect, it } from "vitest";
import { fromUtf8, utf8 } from "../transport/frame";
import { EngineFailure } from "../transport/postFrame";
import { CHANGE_LOG_ADDRESS, SUPPORT_ADDRESS, VERSION } from "./config";
import {
  diagnosticsText,
  feedbackAddress,
  interceptOutsideLinks,
  openExternal,
  outsideLinkTarget,
  parseUpdateCheck,
  preflopSystem,
  systemLine,
  updateCheck,
  updateInstall,
  type Post,
} from "./host";

const PAGE = "quorvanta://localhost/index.html";

describe("parseUpdateCheck", () => {
  it.each([
    ['{"available":null,"current":"1.0.1"}', { available: null, current: "1.0.1" }],
    ['{"available":{"notes":null,"version":"1.2.0"},"current":"1.0.1"}', { available: { notes: null, version: "1.2.0" }, current: "1.0.1" }],
    ['{"available":{"notes":"Faster.","version":"1.2.0"},"current":"1.0.1"}', { available: { notes: "Faster.", version: "1.2.0" }, current: "1.0.1" }],
    ['{"available":{"version":"1.2.0"},"current":"1.0.1"}', { available: { notes: null, version: "1.2.0" }, current: "1.0.1" }],
    ["", null],
    ["null", null],
    ["[]", null],
    ['{"available":null}', null],
    ['{"current":"1.0.1"}', null],
    ['{"available":"1.2.0","current":"1.0.1"}', null],
    ['{"available":{"notes":3,"version":"1.2.0"},"current":"1.0.1"}', null],
    ['{"available":{"notes":null,"version":""},"current":"1.0.1"}', null],
    ['{"available":{"notes":null},"current":"1.0.1"}', null],
  ])("%s", (text, expected) => {
    expect(parseUpdateCheck(text)).toEqual(expected);
  });
});

const answers = (...items: (Uint8Array | Error)[]) => {
  const sent: number[] = [];
  const post: Post = async (op) => {
    sent.push(op);
    const next = items.shift();
    if (next === undefined) throw new Error("no answer scripted");
    if (next instanceof Error) throw next;
    return next;
  };
  return { post, sent };
};

describe("updateCheck and updateInstall", () => {
  it("asks operation 67 and reads its JSON; any failure is null", async () => {
    const good = answers(utf8('{"available":{"notes":null,"version":"1.2.0"},"current":"1.0.1"}'));
    expect(await updateCheck(good.post)).toEqual({ available: { notes: null, version: "1.2.0" }, current: "1.0.1" });
    expect(good.sent).toEqual([67]);
    expect(await updateCheck(answers(new Error("Could not reach the update server.")).post)).toBeNull();
    expect(await updateCheck(answers(new EngineFailure("The preflop engine could not be reached.")).post)).toBeNull();
    expect(await updateCheck(answers(utf8("not json")).post)).toBeNull();
  });

  it("sends operation 68 and rejects with the program's sentence", async () => {
    const failing = answers(new Error("No update was found to install."));
    await expect(updateInstall(failing.post)).rejects.toThrow("No update was found to install.");
    expect(failing.sent).toEqual([68]);
  });
});

describe("outsideLinkTarget", () => {
  it.each([
    ["https://example.com/a", "https://example.com/a"],
    ["http://localhost:5173/", "http://localhost:5173/"],
    ["HTTPS://Example.com/x y", "https://example.com/x%20y"],
    [null, null],
    ["", null],
    ["#top", null],
    ["/samples/example-ip.txt", null],
    ["quorvanta://localhost/other", null],
    ["mailto:support@quorvanta.com", null],
    ["file:///etc/passwd", null],
    ["javascript:alert(1)", null],
    ["http://[oops", null],
  ])("%s", (href, expected) => {
    expect(outsideLinkTarget(href, PAGE)).toBe(expected);
  });

  it("opens the change-log page outside the window", () => {
    expect(outsideLinkTarget(CHANGE_LOG_ADDRESS, PAGE)).toBe(CHANGE_LOG_ADDRESS);
  });

  it("leaves links to the page's own web origin alone", () => {
    expect(outsideLinkTarget("/x", "http://localhost:5173/")).toBeNull();
    expect(outsideLinkTarget("http://localhost:5173/y", "http://localhost:5173/")).toBeNull();
    expect(outsideLinkTarget("http://localhost:5174/y", "http://localhost:5173/")).toBe("http://localhost:5174/y");
  });
});

describe("interceptOutsideLinks", () => {
  // A link (or a span when href is undefined) with a child to click on.
  function click(href: string | null | undefined, options: { handled?: boolean; removed?: boolean } = {}) {
    document.body.replaceChildren();
    const holder = document.createElement(href === undefined ? "span" : "a");
    if (href) holder.setAttribute("href", href);
    const inner = document.createElement("span");
    inner.textContent = "guide";
    holder.append(inner);
    document.body.append(holder);
    const opened: string[] = [];
    const remove = interceptOutsideLinks(document, (url) => opened.push(url));
    if (options.removed) remove();
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    if (options.handled) event.preventDefault();
    inner.dispatchEvent(event);
    remove();
    return { opened, prevented: event.defaultPrevented };
  }

  it("opens an outside link in the browser and keeps the page where it is", () => {
    expect(click("https://example.com/guide")).toEqual({ opened: ["https://example.com/guide"], prevented: true });
  });

  it.each([["mailto:support@quorvanta.com"], ["/samples/example-ip.txt"], [null], [undefined]])(
    "leaves %s to the web view",
    (href) => {
      expect(click(href)).toEqual({ opened: [], prevented: false });
    },
  );

  it("does nothing with a click already handled, or once removed", () => {
    expect(click("https://example.com/", { handled: true }).opened).toEqual([]);
    expect(click("https://example.com/", { removed: true })).toEqual({ opened: [], prevented: false });
  });
});

describe("feedback mail", () => {
  it("goes to the support address with the product line as subject", () => {
    expect(feedbackAddress()).toBe(`mailto:${SUPPORT_ADDRESS}?subject=Quorvanta%20for%20Linux%20${encodeURIComponent(VERSION)}`);
  });
});

describe("preflopSystem", () => {
  const facts = utf8('{"freeMemoryBytes":1,"logicalCores":8,"memoryBytes":16700000000,"threads":7}');

  it("asks system once when the engine answers", async () => {
    const s = answers(facts);
    expect(await preflopSystem(s.post)).toEqual({ memoryBytes: 16_700_000_000, logicalCores: 8, threads: 7 });
    expect(s.sent).toEqual([22]);
  });

  it("starts the engine once after an EngineFailure and asks again", async () => {
    const s = answers(new EngineFailure("The preflop engine stopped, most likely for want of memory."), new Uint8Array(), facts);
    expect((await preflopSystem(s.post)).threads).toBe(7);
    expect(s.sent).toEqual([22, 0, 22]);
  });

  it("gives up after the second failure, and never restarts on a refusal", async () => {
    const twice = answers(new EngineFailure("a"), new Uint8Array(), new EngineFailure("The preflop engine could not be reached."));
    await expect(preflopSystem(twice.post)).rejects.toThrow("The preflop engine could not be reached.");
    expect(twice.sent).toEqual([22, 0, 22]);
    const refused = answers(new Error("Unknown request 22."));
    await expect(preflopSystem(refused.post)).rejects.toThrow("Unknown request 22.");
    expect(refused.sent).toEqual([22]);
  });
});

describe("diagnosticsText", () => {
  it.each([
    [{ memoryBytes: 16_700_000_000, logicalCores: 8, threads: 7 }, "Memory: 16.7 GB, 8 logical cores, 7 threads for preflop"],
    [{ memoryBytes: 0, logicalCores: 1, threads: 1 }, "Memory: 0.0 GB, 1 logical cores, 1 threads for preflop"],
    [{ memoryBytes: 8_589_934_592, logicalCores: 4, threads: 4 }, "Memory: 8.6 GB, 4 logical cores, 4 threads for preflop"],
    [{ failure: "The preflop engine could not be reached." }, "Preflop engine: The preflop engine could not be reached."],
  ])("system line %#", (system, line) => {
    expect(systemLine(system)).toBe(line);
  });

  it("joins its five lines with line feeds", () => {
    const text = diagnosticsText({
      userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
      system: { memoryBytes: 32e9, logicalCores: 16, threads: 16 },
      width: 1440,
      height: 900,
      now: new Date(Date.UTC(2026, 11, 14, 1, 2, 3, 45)),
    });
    expect(text.split("\n")).toEqual([
      `Quorvanta for Linux ${VERSION}`,
      "Browser engine: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
      "Memory: 32.0 GB, 16 logical cores, 16 threads for preflop",
      "Window: 1440 \u00d7 900",
      "Time: 2026-12-14T01:02:03.045Z",
    ]);
  });
});

describe("openExternal", () => {
  it("sends the address's UTF-8 text as operation 66 and swallows a refusal", async () => {
    const seen: string[] = [];
    openExternal("https://example.com/é", async (op, payload) => {
      seen.push(`${op} ${fromUtf8(payload ?? new Uint8Array())}`);
      throw new Error("Only web addresses open from here.");
    });
    await Promise.resolve();
    expect(seen).toEqual(["66 https://example.com/é"]);
  });
});
