import { act, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { interceptOutsideLinks } from "../services/host";
import { buildGuide, type Guide } from "./guide";
import { FLASH_MS, GuidePage } from "./GuidePage";
import type { GuideTarget } from "./navigation";

const opened = vi.hoisted(() => [] as string[]);
vi.mock("../services/host", async (original) => ({
  ...(await original<typeof import("../services/host")>()),
  openExternal: (url: string) => opened.push(url),
}));

function small(): Guide {
  const built = buildGuide([
    { name: "01-start.md", text: "# Getting started {#start}\nHello.\n## The screen {#screen}\nSee [sizes](#bet-sizes), [the site](https://example.com/a) and [plain](http://example.com/b).\n" },
    { name: "02-setup.md", text: "# Setting up {#setup}\nIntro.\n## Bet sizes\nPer cent of the pot.\n### Size presets\nFour presets.\n## Rake\nOff the pot.\n" },
    { name: "03-end.md", text: "# The end {#end}\nBye.\n" },
  ]);
  if (built.kind === "error") throw new Error(built.text);
  return built.guide;
}
const GUIDE = small();

function mount(target: GuideTarget | null, back?: { label: string; onBack: () => void }) {
  const navigate = vi.fn();
  const view = render(<GuidePage target={target} back={back} guide={GUIDE} navigate={navigate} />);
  const again = (next: GuideTarget | null) =>
    view.rerender(<GuidePage target={next} back={back} guide={GUIDE} navigate={navigate} />);
  return { ...view, navigate, again };
}

const shownTitle = () => document.querySelector(".guide-topic-body h1")?.textContent;
const flashing = () => [...document.querySelectorAll(".guide-heading.flash")].map((h) => h.id);

describe("GuidePage", () => {
  const scrolled: string[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
    scrolled.length = 0;
    opened.length = 0;
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.id || this.className);
    };
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    [null, "Getting started"],
    [{ id: "nowhere", n: 1 }, "Getting started"],
    [{ id: "size-presets", n: 1 }, "Setting up"],
    [{ id: "end", n: 1 }, "The end"],
  ])("shows the topic of %j", (target, title) => {
    mount(target);
    expect(shownTitle()).toBe(title);
  });

  it("brings a section's heading up and flashes it for 1,600 ms, again for the same section asked again", () => {
    const { again } = mount({ id: "size-presets", n: 1 });
    expect(scrolled).toEqual(["guide-size-presets"]);
    expect(flashing()).toEqual(["guide-size-presets"]);
    act(() => {
      vi.advanceTimersByTime(FLASH_MS - 1);
    });
    expect(flashing()).toEqual(["guide-size-presets"]);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(flashing()).toEqual([]);
    again({ id: "size-presets", n: 2 });
    expect(scrolled).toEqual(["guide-size-presets", "guide-size-presets"]);
    expect(flashing()).toEqual(["guide-size-presets"]);
    // A topic's own id scrolls to the top of the page.
    again({ id: "end", n: 3 });
    expect(scrolled.at(-1)).toBe("guide");
  });

  it("lists the topics, and the shown topic's sections of level 2", () => {
    const { getByRole } = mount({ id: "rake", n: 1 });
    const side = getByRole("navigation", { name: "Guide topics" });
    expect([...side.querySelectorAll("button")].map((b) => b.textContent)).toEqual([
      "Getting started",
      "Setting up",
      "Bet sizes",
      "Rake",
      "The end",
    ]);
    expect(side.querySelector("[aria-current='page']")?.textContent).toBe("Setting up");
  });

  it("searches, says how many sections match, and clears the search on the next target", () => {
    const { getByRole, getByText, navigate, again, queryByRole } = mount({ id: "setup", n: 1 });
    const box = getByRole("searchbox", { name: "Search the guide" });
    const type = (text: string) => fireEvent.input(box, { target: { value: text } });
    type("zzz");
    expect(getByRole("status").textContent).toBe("Nothing in the guide matches \u201czzz\u201d.");
    expect(document.querySelector("[aria-current]")).toBeNull();
    type("OFF the");
    expect(getByRole("status").textContent).toBe("1 section matches \u201cOFF the\u201d.");
    type(" pot ");
    expect(getByRole("status").textContent).toBe("2 sections match \u201cpot\u201d.");
    fireEvent.click(getByText("Rake"));
    expect(navigate).toHaveBeenCalledWith("rake");
    again({ id: "rake", n: 2 });
    expect((box as HTMLInputElement).value).toBe("");
    expect(queryByRole("status")).toBeNull();
  });

  it("offers the topics before and after, and the way back", () => {
    const onBack = vi.fn();
    const { getByText, queryByText, navigate, again } = mount({ id: "setup", n: 1 }, { label: "Back to Study", onBack });
    fireEvent.click(getByText("\u2190 Getting started"));
    fireEvent.click(getByText("The end \u2192"));
    expect(navigate.mock.calls).toEqual([["start"], ["end"]]);
    fireEvent.click(getByText("\u2190 Back to Study"));
    expect(onBack).toHaveBeenCalledOnce();
    again({ id: "start", n: 2 });
    expect(queryByText(/^\u2190 /, { selector: ".guide-footer button" })).toBeNull();
    expect(getByText("Setting up \u2192")).toBeTruthy();
  });

  it("follows links: a section in the page, an outside address through the page's one way out, never the window", () => {
    const remove = interceptOutsideLinks(document, (url) => opened.push(`intercepted ${url}`));
    try {
      const { getByText, navigate } = mount({ id: "screen", n: 1 });
      const click = (text: string) => {
        const event = new MouseEvent("click", { bubbles: true, cancelable: true });
        getByText(text).dispatchEvent(event);
        return event.defaultPrevented;
      };
      expect(click("sizes")).toBe(true);
      expect(navigate).toHaveBeenCalledWith("bet-sizes");
      expect(click("the site")).toBe(true);
      expect(click("plain")).toBe(true);
      // The page's interception sends both; the program refuses plain http to another host.
      expect(opened).toEqual(["intercepted https://example.com/a", "intercepted http://example.com/b"]);
    } finally {
      remove();
    }
  });

  it("opens outside links itself where nothing intercepted them: https anywhere, http only on this machine", () => {
    const { getByText } = mount({ id: "screen", n: 1 });
    fireEvent.click(getByText("the site"));
    fireEvent.click(getByText("plain"));
    expect(opened).toEqual(["https://example.com/a"]);
  });
});
