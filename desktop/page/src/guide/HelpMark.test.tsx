import { act, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildGuide, type Guide } from "./guide";
import { CLOSE_DELAY_MS, HelpMark } from "./HelpMark";
import { placePopover } from "./placement";

function small(): Guide {
  const built = buildGuide([
    { name: "01-a.md", text: "# Solving\n\n## Exploitability\n\nWhat a **perfect** opponent wins.\n\n## Table first\n\n| a |\n" },
  ]);
  if (built.kind === "error") throw new Error(built.text);
  return built.guide;
}
const GUIDE = small();

const popover = () => document.body.querySelector<HTMLElement>(".help-popover");

function mount(props: { id?: string; label?: string } = {}) {
  const navigate = vi.fn();
  const view = render(
    <div>
      <HelpMark id={props.id ?? "exploitability"} label={props.label} guide={GUIDE} navigate={navigate} />
      <button type="button">elsewhere</button>
    </div>,
  );
  const mark = view.container.querySelector<HTMLButtonElement>(".help-mark");
  return { ...view, mark, navigate };
}

const wait = (ms: number) =>
  act(() => {
    vi.advanceTimersByTime(ms);
  });

describe("HelpMark", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("renders nothing for an id the guide does not have", () => {
    const { container } = mount({ id: "no-such-section" });
    expect(container.querySelector(".help-mark")).toBeNull();
  });

  it.each([
    [undefined, "About Exploitability"],
    ["What exploitability means", "What exploitability means"],
  ])("is named by its label or the section (%s)", (label, name) => {
    const { mark } = mount({ label });
    expect(mark?.getAttribute("aria-label")).toBe(name);
  });

  it("shows the title, the lead and the way to the guide; a section without a lead shows its title", () => {
    const { mark } = mount();
    fireEvent.pointerEnter(mark!);
    expect(popover()?.textContent).toBe("ExploitabilityWhat a perfect opponent wins.Learn more in the guide →");
    expect(popover()?.querySelector("strong strong, p strong")?.textContent).toBe("perfect");
    expect(popover()?.style.width).toBe("320px");
    expect(popover()?.parentElement).toBe(document.body);
    render(<HelpMark id="table-first" guide={GUIDE} navigate={() => {}} />);
    fireEvent.pointerEnter(document.querySelectorAll(".help-mark")[1]!);
    expect(document.querySelectorAll(".help-popover")[1]?.textContent).toBe("Table firstLearn more in the guide →");
  });

  it("closes 180 ms after the pointer leaves, unless it comes back", () => {
    const { mark } = mount();
    fireEvent.pointerEnter(mark!);
    fireEvent.pointerLeave(mark!);
    wait(CLOSE_DELAY_MS - 1);
    expect(popover()).not.toBeNull();
    // Into the popover in time: it stays.
    fireEvent.pointerEnter(popover()!);
    wait(1_000);
    expect(popover()).not.toBeNull();
    fireEvent.pointerLeave(popover()!);
    wait(CLOSE_DELAY_MS - 1);
    fireEvent.pointerEnter(mark!);
    wait(1_000);
    expect(popover()).not.toBeNull();
    fireEvent.pointerLeave(mark!);
    wait(CLOSE_DELAY_MS);
    expect(popover()).toBeNull();
  });

  it("a click pins it open; a second click closes it; the click goes no further", () => {
    const { mark, container } = mount();
    const outer = vi.fn();
    container.addEventListener("click", outer);
    fireEvent.pointerEnter(mark!);
    fireEvent.click(mark!);
    fireEvent.pointerLeave(mark!);
    wait(1_000);
    expect(popover()).not.toBeNull();
    fireEvent.click(mark!);
    expect(popover()).toBeNull();
    expect(outer).not.toHaveBeenCalled();
  });

  it("opens on focus and closes after the focus leaves, not when it moves into the popover", () => {
    const { mark, getByText } = mount();
    // The page's components hear focus moves as focusin and focusout.
    fireEvent.focusIn(mark!);
    expect(popover()).not.toBeNull();
    const more = getByText("Learn more in the guide →");
    fireEvent.focusOut(mark!, { relatedTarget: more });
    wait(1_000);
    expect(popover()).not.toBeNull();
    fireEvent.focusOut(more, { relatedTarget: getByText("elsewhere") });
    wait(CLOSE_DELAY_MS);
    expect(popover()).toBeNull();
  });

  it("Escape closes it, pinned or not, and gives the focus back to the mark", () => {
    const { mark, getByText } = mount();
    fireEvent.click(mark!);
    const more = getByText("Learn more in the guide →");
    more.focus();
    fireEvent.keyDown(more, { key: "Escape" });
    expect(popover()).toBeNull();
    expect(document.activeElement).toBe(mark);
  });

  it.each([
    ["a press outside", () => fireEvent.pointerDown(document.body)],
    ["a scroll", () => fireEvent.scroll(window)],
    ["a resize", () => fireEvent(window, new Event("resize"))],
  ])("%s closes it, even pinned", (_name, act) => {
    const { mark } = mount();
    fireEvent.click(mark!);
    fireEvent.pointerDown(popover()!);
    expect(popover()).not.toBeNull();
    act();
    expect(popover()).toBeNull();
  });

  it("Learn more closes it and asks for the section", () => {
    const { mark, getByText, navigate } = mount();
    fireEvent.click(mark!);
    fireEvent.click(getByText("Learn more in the guide →"));
    expect(navigate).toHaveBeenCalledWith("exploitability");
    expect(popover()).toBeNull();
  });
});

describe("popover placement", () => {
  const view = { width: 1000, height: 800 };
  const mark = (left: number, top: number) => ({ left, top, width: 16, height: 16 });
  it.each([
    ["centred under the mark", mark(500, 100), 140, { left: 348, top: 124 }],
    ["kept 8 px inside on the right", mark(990, 100), 140, { left: 672, top: 124 }],
    ["kept 8 px inside on the left", mark(2, 100), 140, { left: 8, top: 124 }],
    ["above the mark near the bottom", mark(500, 700), 140, { left: 348, top: 552 }],
    ["above once measured taller", mark(500, 500), 300, { left: 348, top: 192 }],
    ["below when it just fits", mark(500, 500), 268, { left: 348, top: 524 }],
  ])("%s", (_name, box, height, expected) => {
    expect(placePopover(box, height, view)).toEqual(expected);
  });
});
