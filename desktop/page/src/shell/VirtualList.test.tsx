import { fireEvent, render } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { VirtualList, visibleRows } from "./VirtualList";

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
