import { fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useShownRows, VirtualList, visibleRows } from "./VirtualList";

describe("visibleRows", () => {
  it.each([
    // count, row height, scroll, viewport, first, end
    [10_000, 30, 0, 400, 0, 20],
    [10_000, 30, 3_000, 400, 94, 120],
    [10_000, 30, 299_600, 400, 9_980, 10_000],
    [5, 30, 0, 400, 0, 5],
    [0, 30, 0, 400, 0, 0],
    [100, 30, 0, 0, 0, 6],
  ])("%i rows of %i px at %i in %i px: %i to %i", (count, h, s, v, first, end) => {
    expect(visibleRows(count, h, s, v)).toEqual([first, end]);
  });
});

describe("VirtualList", () => {
  const rows = (container: Element) =>
    Array.from(container.querySelectorAll("[data-row]")).map((r) => Number(r.getAttribute("data-row")));

  it("draws the rows in view, follows scrolling and goes back to the top on a new resetKey", () => {
    const list = (key: number) => (
      <VirtualList count={10_000} rowHeight={30} label="Hands" resetKey={key} render={(i) => <span data-row={i}>{i}</span>} />
    );
    const { container, getByRole, rerender } = render(list(1));
    const element = getByRole("list", { name: "Hands" });
    expect(rows(container)).toEqual([...Array(20).keys()]);
    expect((element.firstElementChild as HTMLElement).style.height).toBe("300000px");

    element.scrollTop = 3_000;
    fireEvent.scroll(element);
    expect(rows(container)[0]).toBe(94);
    expect(rows(container).at(-1)).toBe(119);

    rerender(list(2));
    expect(rows(container)[0]).toBe(0);
    expect(element.tabIndex).toBe(0);
  });
});

describe("VirtualList in a laid-out page", () => {
  // A list whose box grew to its whole content (300,000 px for 10,000 rows), as it does when an ancestor's height is
  // left open at some window size; a scrolling ancestor may clip it. Boxes are given from the viewport's top.
  const layout = { list: { top: 0 }, clip: { top: 0, bottom: 0 }, window: 680 };
  const rectOf = (top: number, bottom: number) => ({ top, bottom, height: bottom - top, left: 0, right: 800, width: 800, x: 0, y: top, toJSON: () => ({}) });
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("vlist") ? 300_000 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this.classList.contains("vlist")) return rectOf(layout.list.top, layout.list.top + 300_000) as DOMRect;
      if (this.classList.contains("scroller")) return rectOf(layout.clip.top, layout.clip.bottom) as DOMRect;
      return rectOf(0, 0) as DOMRect;
    });
    vi.stubGlobal("innerHeight", layout.window);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
  const rows = (container: Element) =>
    Array.from(container.querySelectorAll("[data-row]")).map((r) => Number(r.getAttribute("data-row")));
  const list = (clipped: boolean) => {
    const inner = <VirtualList count={10_000} rowHeight={30} label="Hands" render={(i) => <span data-row={i}>{i}</span>} />;
    return clipped ? <div class="scroller" style={{ overflowY: "auto" }}>{inner}</div> : inner;
  };

  it.each([
    // list top, clipping ancestor (top, bottom) or none, first and last row drawn
    [200, null, 0, 21],
    [200, [100, 400], 0, 12],
    [-3_000, [100, 600], 97, 125],
    [-3_000, null, 94, 128],
    [1_000, null, 0, 5],
  ] as const)("at %i px, clipped to %j: rows %i to %i", (top, clip, first, last) => {
    layout.list.top = top;
    if (clip) layout.clip = { top: clip[0], bottom: clip[1] };
    const { container } = render(list(clip !== null));
    const drawn = rows(container);
    expect([drawn[0], drawn.at(-1)]).toEqual([first, last]);
  });

  it("draws again when an ancestor scrolls or the window changes height", () => {
    layout.list.top = 200;
    layout.clip = { top: 0, bottom: 680 };
    const { container } = render(list(true));
    expect(rows(container).at(-1)).toBe(21);
    layout.list.top = -6_000;
    fireEvent.scroll(container.querySelector(".scroller") as Element);
    expect(rows(container)[0]).toBe(194);
    layout.clip = { top: 0, bottom: 1_200 };
    vi.stubGlobal("innerHeight", 1_200);
    fireEvent(window, new Event("resize"));
    expect(rows(container).at(-1)).toBe(245);
  });
});

describe("useShownRows", () => {
  // A table body 2,000 rows long whose rows measure 40 px (the guess is 30), its top scrolled 4,000 px above the window.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const at = (top: number, height: number) => ({ top, bottom: top + height, height, left: 0, right: 800, width: 800, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;
      if (this.tagName === "TBODY") return at(-4_000, 80_000);
      if (this.tagName === "TR" && this.hasAttribute("data-row")) return at(0, 40);
      return at(0, 0);
    });
    vi.stubGlobal("innerHeight", 800);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
  function Table() {
    const shown = useShownRows(2_000, 30);
    const rows = [];
    for (let i = shown.first; i < shown.end; i++) rows.push(<tr key={i} data-row={i}><td>{i}</td></tr>);
    return (
      <table>
        <tbody ref={shown.body}>
          <tr class="above" style={{ height: `${shown.above}px` }} />
          {rows}
          <tr class="below" style={{ height: `${shown.below}px` }} />
        </tbody>
      </table>
    );
  }

  it("draws the rows the window shows, at the height a drawn row measures", () => {
    const { container } = render(<Table />);
    const drawn = Array.from(container.querySelectorAll("tr[data-row]")).map((r) => Number(r.getAttribute("data-row")));
    // 4,000 px down at 40 px a row is row 100; 800 px shown are 20 rows; six more each side.
    expect([drawn[0], drawn.at(-1)]).toEqual([94, 125]);
    expect((container.querySelector(".above") as HTMLElement).style.height).toBe(`${94 * 40}px`);
    expect((container.querySelector(".below") as HTMLElement).style.height).toBe(`${(2_000 - 126) * 40}px`);
  });
});
