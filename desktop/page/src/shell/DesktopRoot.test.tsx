import { act, fireEvent, render } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { describe, expect, it } from "vitest";
import { DesktopRoot, type IncomingSpot } from "./DesktopRoot";
import { Dialog } from "./Dialog";
import { Menu } from "./Menu";
import { shownModeBefore } from "./recovery";

function Counter() {
  const [n, setN] = useState(0);
  return <button onClick={() => setN(n + 1)}>count {n}</button>;
}

describe("DesktopRoot", () => {
  it("starts in Preflop and keeps each pane's state across mode changes", () => {
    const { getByRole, getByText } = render(
      <DesktopRoot preflop={() => <p>preflop pane</p>} postflop={() => <Counter />} />,
    );
    const bar = getByRole("navigation", { name: "Mode" });
    const preflop = getByRole("button", { name: "Preflop" });
    const postflop = getByRole("button", { name: "Postflop" });
    expect(bar.contains(preflop) && bar.contains(postflop)).toBe(true);
    expect(preflop.getAttribute("aria-pressed")).toBe("true");
    expect(getByText("preflop pane").closest("main")?.hidden).toBe(false);
    // The hidden workspace is mounted already.
    expect(getByText("count 0").closest("main")?.hidden).toBe(true);

    fireEvent.click(postflop);
    fireEvent.click(getByText("count 0"));
    fireEvent.click(preflop);
    fireEvent.click(postflop);
    expect(getByText("count 1")).toBeTruthy();
    expect(postflop.getAttribute("aria-pressed")).toBe("true");
  });

  it("a page loaded again after its web process ended opens on the mode the player was on", () => {
    localStorage.clear();
    const root = () => (
      <DesktopRoot preflop={() => <p>preflop pane</p>} postflop={() => <p>postflop pane</p>} startMode={shownModeBefore()} />
    );
    const first = render(root());
    fireEvent.click(first.getByRole("button", { name: "Postflop" }));
    first.unmount();
    const again = render(root());
    expect([again.getByRole("button", { name: "Postflop" }).getAttribute("aria-pressed"), again.getByText("postflop pane").closest("main")?.hidden])
      .toEqual(["true", false]);
    fireEvent.click(again.getByRole("button", { name: "Preflop" }));
    again.unmount();
    expect(shownModeBefore()).toBe("preflop");
  });

  it("gives every hand-off a new id and shows Postflop", () => {
    const seen: (IncomingSpot | null)[] = [];
    let open: ((spot: unknown, board: string) => void) | undefined;
    let openThree: ((multiway: unknown, board: string) => void) | undefined;
    const { getByRole } = render(
      <DesktopRoot
        preflop={({ onOpenFlop, onOpenThreeWay }) => {
          open = onOpenFlop;
          openThree = onOpenThreeWay;
          return null;
        }}
        postflop={({ incoming }) => {
          seen.push(incoming);
          return null;
        }}
      />,
    );
    act(() => open?.({ pot: 6 }, "QsJd8h"));
    act(() => open?.({ pot: 6 }, "QsJd8h"));
    act(() => openThree?.({ names: ["SB", "BB", "BTN"] }, "2c3d4h"));
    const last = seen.filter((s) => s !== null).map((s) => [s?.id, s?.spot === null]);
    expect(last.at(-1)).toEqual([3, true]);
    expect(new Set(last.map(([id]) => id))).toEqual(new Set([1, 2, 3]));
    expect(getByRole("button", { name: "Postflop" }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("a hand-off taken by its workspace", () => {
  it("is let go at once, and a later one is not", () => {
    const seen: (IncomingSpot | null)[] = [];
    let open: ((spot: unknown, board: string) => void) | undefined;
    let take: ((id: number) => void) | undefined;
    render(
      <DesktopRoot
        preflop={({ onOpenFlop }) => {
          open = onOpenFlop;
          return null;
        }}
        postflop={({ incoming, taken }) => {
          seen.push(incoming);
          take = taken;
          return null;
        }}
      />,
    );
    act(() => open?.({ ranges: ["AsKsQsJs"] }, "QsJd8h"));
    act(() => open?.({ ranges: ["AhKhQhJh"] }, "QsJd8h"));
    // The first one's id no longer names what is held: the second stays.
    act(() => take?.(1));
    expect(seen.at(-1)?.id).toBe(2);
    act(() => take?.(2));
    expect(seen.at(-1)).toBeNull();
  });
});

describe("Menu and Dialog", () => {
  it("Escape closes the menu and gives the focus back to its button", () => {
    const { getByRole, queryByRole } = render(
      <Menu label="Help">{(close) => <button class="menu-item" role="menuitem" onClick={close}>Item</button>}</Menu>,
    );
    const button = getByRole("button", { name: "Help" });
    fireEvent.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    const item = getByRole("menuitem", { name: "Item" });
    expect(document.activeElement).toBe(item);
    fireEvent.keyDown(item, { key: "Escape" });
    expect(queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("a press outside closes the menu", () => {
    const { getByRole, queryByRole } = render(
      <div>
        <Menu label="Help">{() => <button role="menuitem">Item</button>}</Menu>
        <p>elsewhere</p>
      </div>,
    );
    fireEvent.click(getByRole("button", { name: "Help" }));
    fireEvent.pointerDown(document.body);
    expect(queryByRole("menu")).toBeNull();
  });

  it("Escape closes a dialog and the focus returns to the button that opened it", () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <div>
          <button onClick={() => setOpen(true)}>Open</button>
          {open && (
            <Dialog title="Hands" onClose={() => setOpen(false)}>
              <button data-autofocus>Close</button>
            </Dialog>
          )}
        </div>
      );
    }
    const { getByRole, queryByRole } = render(<Opener />);
    const opener = getByRole("button", { name: "Open" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = getByRole("dialog", { name: "Hands" });
    expect(document.activeElement).toBe(getByRole("button", { name: "Close" }));
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
