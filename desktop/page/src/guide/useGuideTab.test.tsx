import { act, fireEvent, render } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { DesktopRoot } from "../shell/DesktopRoot";
import { openGuide } from "./navigation";
import { useGuideTab } from "./useGuideTab";

function Tabs() {
  const tabs = useGuideTab<"study" | "train">("study");
  return (
    <div>
      <button onClick={() => tabs.show("train")}>to train</button>
      <button onClick={() => tabs.show("guide")}>to guide</button>
      <button onClick={tabs.back}>back</button>
      <output>{`${tabs.tab} from ${tabs.from ?? "-"} at ${tabs.target ? `${tabs.target.id} ${tabs.target.n}` : "-"}`}</output>
    </div>
  );
}

describe("the way into the guide", () => {
  it("shows Postflop and its Guide tab from anywhere, remembering the tab it came from", () => {
    const { getByRole, getByText, container } = render(<DesktopRoot preflop={() => <p>preflop</p>} postflop={() => <Tabs />} />);
    const state = () => container.querySelector("output")?.textContent;
    fireEvent.click(getByText("to train"));
    expect(getByRole("button", { name: "Preflop" }).getAttribute("aria-pressed")).toBe("true");

    act(() => openGuide("rake"));
    expect(getByRole("button", { name: "Postflop" }).getAttribute("aria-pressed")).toBe("true");
    const first = state();
    expect(first).toMatch(/^guide from train at rake \d+$/);

    // Asking again from inside the guide keeps the remembered tab; the same id counts again.
    act(() => openGuide("rake"));
    const n = Number(first?.split(" ").at(-1));
    expect(state()).toBe(`guide from train at rake ${n + 1}`);

    fireEvent.click(getByText("back"));
    expect(state()).toBe(`train from train at rake ${n + 1}`);
    fireEvent.click(getByText("to guide"));
    expect(state()).toBe(`guide from train at rake ${n + 1}`);
  });
});
