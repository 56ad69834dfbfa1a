import { act, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fromUtf8, utf8 } from "../transport/frame";
import { PRODUCT_LINE, SUPPORT_ADDRESS, VERSION } from "./config";
import { DesktopServices, UPDATE_CHECK_DELAY_MS, WELCOMED_KEY } from "./DesktopServices";

function answer(code: number, text = ""): Response {
  const bytes = utf8(text);
  const body = new Uint8Array(12 + bytes.length);
  const view = new DataView(body.buffer);
  view.setBigInt64(0, BigInt(code), true);
  view.setUint32(8, bytes.length, true);
  body.set(bytes, 12);
  return new Response(body, { status: 200 });
}

type Sent = { op: number; text: string };

/** Replaces fetch: records each host request and answers from `reply` (by operation). */
function serve(reply: (op: number) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  vi.stubGlobal("fetch", async (_url: string, init: RequestInit) => {
    const body = init.body as Uint8Array;
    const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
    const op = view.getUint32(0, true);
    sent.push({ op, text: fromUtf8(body.subarray(12, 12 + view.getUint32(8, true))) });
    return reply(op);
  });
  return sent;
}

const flush = async () => {
  for (let i = 0; i < 20; i++)
    await act(async () => {
      await Promise.resolve();
    });
};

const advance = async (ms: number) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

const AVAILABLE = '{"available":{"notes":"Faster flops.","version":"1.2.0"},"current":"1.0.1"}';

beforeEach(() => {
  localStorage.clear();
  // Most checks are about other things than the welcome.
  localStorage.setItem(WELCOMED_KEY, "1");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("update check", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  it.each([
    [AVAILABLE, "Update to 1.2.0", "Faster flops."],
    ['{"available":{"notes":null,"version":"2.0.0"},"current":"1.0.1"}', "Update to 2.0.0", null],
    ['{"available":null,"current":"1.0.1"}', null, null],
    ["", null, null],
  ])("asks once 8 s after the first render: %s", async (json, label, tooltip) => {
    const sent = serve(() => answer(0, json));
    const view = render(<DesktopServices />);
    await advance(UPDATE_CHECK_DELAY_MS - 1);
    expect(sent).toEqual([]);
    await advance(1);
    await flush();
    expect(sent.map((s) => s.op)).toEqual([67]);
    const button = view.queryByRole("button", { name: /^Update to/ });
    expect(button?.textContent ?? null).toBe(label);
    if (button) expect(button.getAttribute("title")).toBe(tooltip);
    await advance(60_000);
    expect(sent.length).toBe(1);
  });

  it("shows nothing when the check fails", async () => {
    serve(() => answer(-1, "The update server could not be reached."));
    const view = render(<DesktopServices />);
    await advance(UPDATE_CHECK_DELAY_MS);
    await flush();
    expect(view.queryByRole("button", { name: /^Update to/ })).toBeNull();
  });

  it("drops the timer when the bar goes away first", async () => {
    const sent = serve(() => answer(0, AVAILABLE));
    const view = render(<DesktopServices />);
    await advance(UPDATE_CHECK_DELAY_MS / 2);
    view.unmount();
    await advance(UPDATE_CHECK_DELAY_MS);
    expect(sent).toEqual([]);
  });

  it("asks, installs, shows a failure, and Later keeps the button", async () => {
    let install: (r: Response) => void = () => {};
    const sent = serve((op) => (op === 68 ? new Promise<Response>((resolve) => (install = resolve)) : answer(0, AVAILABLE)));
    const view = render(<DesktopServices />);
    await advance(UPDATE_CHECK_DELAY_MS);
    await flush();
    fireEvent.click(view.getByRole("button", { name: "Update to 1.2.0" }));
    const dialog = view.getByRole("dialog", { name: "Update to Quorvanta 1.2.0" });
    expect(dialog.textContent).toContain("Faster flops.");
    expect(dialog.textContent).toContain(
      "The window closes, the update installs and Quorvanta starts again. A solve that is running stops: save it first under File if you want to carry on with it.",
    );
    // A press beside it does not close it.
    fireEvent.pointerDown(dialog.parentElement!);
    expect(view.queryByRole("dialog")).not.toBeNull();

    fireEvent.click(view.getByRole("button", { name: "Update now" }));
    expect(sent.map((s) => s.op)).toEqual([67, 68]);
    const downloading = view.getByRole("button", { name: "Downloading\u2026" }) as HTMLButtonElement;
    expect(downloading.disabled).toBe(true);
    expect((view.getByRole("button", { name: "Later" }) as HTMLButtonElement).disabled).toBe(true);

    install(answer(-1, "The package's signature does not match the update key."));
    await flush();
    expect(view.getByRole("alert").textContent).toBe("The package's signature does not match the update key.");
    expect((view.getByRole("button", { name: "Update now" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(view.getByRole("button", { name: "Later" }));
    expect(view.queryByRole("dialog")).toBeNull();
    expect(view.getByRole("button", { name: "Update to 1.2.0" })).toBeTruthy();
  });
});

describe("welcome", () => {
  it("opens by itself while its key is absent; Start closes it and stores 1", () => {
    localStorage.clear();
    localStorage.setItem("baltryquent.desktop-welcomed.v1", "1");
    serve(() => answer(0));
    const view = render(<DesktopServices />);
    const dialog = view.getByRole("dialog", { name: "Getting started" });
    const steps = [...dialog.querySelectorAll("ol > li")].map((li) => li.textContent);
    expect(steps.length).toBe(6);
    expect(steps[0]).toBe(
      "Set up a spot. Preflop, Edit spot: players, stacks, rake, the bet sizes and the accuracy. The foot of the panel says how much memory it needs.",
    );
    expect(dialog.querySelector("ol > li > strong")?.textContent).toBe("Set up a spot.");
    expect(dialog.textContent).toContain("Postflop has its own guide: Postflop, Guide. This list is under Help in the top bar.");
    expect(document.activeElement).toBe(view.getByRole("button", { name: "Start" }));
    fireEvent.click(view.getByRole("button", { name: "Start" }));
    expect(view.queryByRole("dialog")).toBeNull();
    expect(localStorage.getItem(WELCOMED_KEY)).toBe("1");
  });

  it("closes on the backdrop and stores the key", () => {
    localStorage.clear();
    const view = render(<DesktopServices />);
    fireEvent.pointerDown(view.getByRole("dialog").parentElement!);
    expect(view.queryByRole("dialog")).toBeNull();
    expect(localStorage.getItem(WELCOMED_KEY)).toBe("1");
  });

  it("stays shut once welcomed, and when storage cannot be read at all", () => {
    expect(render(<DesktopServices />).queryByRole("dialog")).toBeNull();
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    try {
      expect(render(<DesktopServices />).queryByRole("dialog")).toBeNull();
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe("Help menu", () => {
  function openHelp(view: ReturnType<typeof render>) {
    const help = view.getByRole("button", { name: "Help" });
    fireEvent.click(help);
    expect(help.getAttribute("aria-expanded")).toBe("true");
    return view.getByRole("menu", { name: "Help" });
  }

  it("lists its four items, each a bold title over its hint", () => {
    serve(() => answer(0));
    const view = render(<DesktopServices />);
    const items = [...openHelp(view).querySelectorAll("[role=menuitem] > strong")].map((s) => s.textContent);
    expect(items).toEqual(["Getting started", "Send feedback", "Copy diagnostics", "What's new"]);
    expect(view.getByRole("menuitem", { name: /Send feedback/ }).textContent).toContain(
      `An email to ${SUPPORT_ADDRESS}: what you like, what is missing, what went wrong.`,
    );
    expect(view.getByRole("menuitem", { name: /What's new/ }).textContent).toContain(`Version ${VERSION}. `);
  });

  it("opens the welcome", () => {
    const view = render(<DesktopServices />);
    openHelp(view);
    fireEvent.click(view.getByRole("menuitem", { name: /Getting started/ }));
    expect(view.queryByRole("menu")).toBeNull();
    expect(view.getByRole("dialog", { name: "Getting started" })).toBeTruthy();
  });

  it.each([
    ["Send feedback", `mailto:${SUPPORT_ADDRESS}?subject=${encodeURIComponent(PRODUCT_LINE)}`],
    ["What's new", "https://quorvanta.com/changes"],
  ])("%s opens its address outside the window", async (title, address) => {
    const sent = serve(() => answer(-1, "The browser could not be opened."));
    const view = render(<DesktopServices />);
    openHelp(view);
    fireEvent.click(view.getByRole("menuitem", { name: new RegExp(title) }));
    await flush();
    // Opening the menu asks the engines nothing: only Copy diagnostics does.
    expect(sent).toEqual([{ op: 66, text: address }]);
    expect(view.queryByRole("menu")).toBeNull();
    expect(view.queryByRole("dialog")).toBeNull();
  });

  const SYSTEM = '{"freeMemoryBytes":1,"logicalCores":8,"memoryBytes":16700000000,"threads":8}';

  it("copies the diagnostics and says where to paste them", async () => {
    const copied: string[] = [];
    vi.stubGlobal("navigator", { ...navigator, userAgent: "TestKit", clipboard: { writeText: async (t: string) => void copied.push(t) } });
    // No engine yet: the first system request finds none, so it is started once.
    let started = false;
    const sent = serve((op) => {
      if (op === 0) started = true;
      return op === 22 && !started ? new Response(null, { status: 503 }) : answer(0, op === 22 ? SYSTEM : "");
    });
    const view = render(<DesktopServices />);
    openHelp(view);
    fireEvent.click(view.getByRole("menuitem", { name: /Copy diagnostics/ }));
    await flush();
    expect(sent.map((s) => s.op)).toEqual([22, 0, 22]);
    const lines = copied[0]!.split("\n");
    expect(lines.slice(0, 3)).toEqual([
      PRODUCT_LINE,
      "Browser engine: TestKit",
      "Memory: 16.7 GB, 8 logical cores, 8 threads for preflop",
    ]);
    expect(lines[3]).toMatch(/^Window: \d+ \u00d7 \d+$/);
    expect(lines[4]).toMatch(/^Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    const dialog = view.getByRole("dialog", { name: "Diagnostics" });
    expect(dialog.querySelector("pre")?.textContent).toBe(`Copied. Paste it into your email to ${SUPPORT_ADDRESS}.`);
    fireEvent.click(view.getByRole("button", { name: "Close" }));
    expect(view.queryByRole("dialog")).toBeNull();
  });

  it("opening the menu or its other items asks the engines nothing; the copy is written within the click", async () => {
    const written: Promise<Blob>[] = [];
    class Item {
      constructor(readonly parts: Record<string, Promise<Blob>>) {}
    }
    vi.stubGlobal("ClipboardItem", Item);
    vi.stubGlobal("navigator", {
      ...navigator,
      clipboard: { write: async (items: Item[]) => void written.push(...items.map((i) => i.parts["text/plain"]!)) },
    });
    const sent = serve((op) => answer(0, op === 22 ? SYSTEM : ""));
    const view = render(<DesktopServices />);
    openHelp(view);
    await flush();
    fireEvent.click(view.getByRole("menuitem", { name: /Getting started/ }));
    fireEvent.click(view.getByRole("button", { name: "Start" }));
    openHelp(view);
    await flush();
    expect(sent).toEqual([]);
    fireEvent.click(view.getByRole("menuitem", { name: /Copy diagnostics/ }));
    // No await between the click and the write: the web view counts it as the user's; the text follows.
    expect(written).toHaveLength(1);
    await flush();
    expect((await (await written[0]!).text()).split("\n")[2]).toBe("Memory: 16.7 GB, 8 logical cores, 8 threads for preflop");
    expect(sent.map((s) => s.op)).toEqual([22]);
    expect(view.getByRole("dialog", { name: "Diagnostics" }).querySelector("pre")?.textContent).toMatch(/^Copied\./);
  });

  it("shows the whole text when the clipboard refuses, with the engine's failure in its own line", async () => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async () => Promise.reject(new Error("denied")) } });
    serve(() => Promise.reject(new TypeError("Load failed")));
    const view = render(<DesktopServices />);
    openHelp(view);
    fireEvent.click(view.getByRole("menuitem", { name: /Copy diagnostics/ }));
    await flush();
    const text = view.getByRole("dialog", { name: "Diagnostics" }).querySelector("pre")?.textContent ?? "";
    expect(text.split("\n")[0]).toBe(PRODUCT_LINE);
    expect(text.split("\n")[2]).toBe("Preflop engine: The preflop engine could not be reached.");
    fireEvent.pointerDown(view.getByRole("dialog").parentElement!);
    expect(view.queryByRole("dialog")).toBeNull();
  });
});
