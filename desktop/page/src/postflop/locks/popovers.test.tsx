import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import type { Profile } from "../../solver/protocol";
import { actionInfos, readMeta } from "../node";
import { LockPopover, type LockPopoverProps } from "./LockPopover";
import { readLockState } from "./lockRules";
import { ProfilePopover, type ProfilePopoverProps } from "./ProfilePopover";

const meta = readMeta({ kind: "decision", player: 0, pot: 10, stack: 100, commit: [0, 0], streetCommit: [0, 0],
  actions: [{ kind: "check" }, { kind: "bet", amount: 500 }, { kind: "bet", amount: 1000 }] });
const infos = actionInfos(meta);

function lockProps(over: Partial<LockPopoverProps> = {}): LockPopoverProps {
  return {
    infos, range: [0.333, 0.333, 0.334], state: readLockState({ aimable: true }), lockedHands: 0, seat: "OOP", street: null,
    rangeReason: null, noLockReason: null, scope: null,
    onLock: vi.fn(), onLockRange: vi.fn(), onUnlock: vi.fn(), onLockHands: vi.fn(), onUnlockHands: vi.fn(),
    ...over,
  };
}

const box = (label: string) => screen.getByRole("spinbutton", { name: label }) as HTMLInputElement;
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("LockPopover", () => {
  it("opens with whole per cents adding to 100, checks the typed entries and sends fractions", () => {
    const p = lockProps();
    render(<LockPopover {...p} />);
    fireEvent.click(button("Lock"));
    expect(screen.getByText("Lock OOP's play here")).toBeTruthy();
    expect(infos.map((i) => box(i.label).value)).toEqual(["34", "33", "33"]);
    expect(screen.getByRole("status").textContent).toBe("Total 100%");

    // The typed text stays as typed; the buttons that need a valid mix turn off.
    fireEvent.input(box("Check"), { target: { value: "1e" } });
    expect(box("Check").value).toBe("1e");
    expect(screen.getByRole("status").textContent).toBe("Total 66%: must add up to 100");
    expect(button("Range at these frequencies").disabled).toBe(true);
    expect(button("Every hand at these frequencies").disabled).toBe(true);
    expect(button("As solved now").disabled).toBe(false);

    fireEvent.input(box("Check"), { target: { value: "100" } });
    fireEvent.input(box(infos[1]!.label), { target: { value: "0" } });
    fireEvent.input(box(infos[2]!.label), { target: { value: "0.004" } });
    expect(screen.getByRole("status").textContent).toBe("Total 100%");
    fireEvent.click(button("Every hand at these frequencies"));
    expect(p.onLock).toHaveBeenCalledWith([1, 0, 0.00004]);
    // Each button closes the popover.
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("holds the range only where it can, and unlocks what is locked", () => {
    const reason = "Here hands share their play.";
    const p = lockProps({ rangeReason: reason, state: readLockState({ aim: [0.5, 0.25, 0.25] }) });
    render(<LockPopover {...p} />);
    fireEvent.click(button("Locked"));
    expect(screen.getByText("OOP's range here is held to set frequencies")).toBeTruthy();
    // A held decision opens with its targets.
    expect(infos.map((i) => box(i.label).value)).toEqual(["50", "25", "25"]);
    expect(button("Range at these frequencies").disabled).toBe(true);
    expect(button("Range at these frequencies").title).toBe(reason);
    fireEvent.click(button("Unlock"));
    expect(p.onUnlock).toHaveBeenCalled();
  });

  it("locks the matching hands in scope mode, and refuses scope mode on a locked decision", () => {
    const scope = { hands: [3, 9], frequencies: [0.1, 0.9, 0], locked: 1, label: 'filter "ds"' };
    const p = lockProps({ scope, lockedHands: 1 });
    const { unmount } = render(<LockPopover {...p} />);
    fireEvent.click(button("1 locked"));
    expect(screen.getByText('filter "ds": 2 hands · 1 locked already')).toBeTruthy();
    expect(infos.map((i) => box(i.label).value)).toEqual(["10", "90", "0"]);
    fireEvent.click(button("As solved now"));
    expect(p.onLockHands).toHaveBeenCalledWith(null);
    fireEvent.click(button("1 locked"));
    fireEvent.click(button("Every hand"));
    expect(infos.map((i) => box(i.label).value)).toEqual(["34", "33", "33"]);
    expect(button("Unlock the 1 hand")).toBeTruthy();
    unmount();

    render(<LockPopover {...lockProps({ scope, state: readLockState({ locked: true }) })} />);
    fireEvent.click(button("Locked"));
    expect(screen.getByText("Every hand is locked here. Unlock the decision to lock single hands.")).toBeTruthy();
    expect(button("2 matching").disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "As solved now" })).toBeNull();
  });

  it("is disabled with the reason when nothing can be locked", () => {
    render(<LockPopover {...lockProps({ noLockReason: "Wait for the measurement to finish" })} />);
    expect(button("Lock").disabled).toBe(true);
    expect(button("Lock").title).toBe("Wait for the measurement to finish");
  });
});

describe("ProfilePopover", () => {
  const facing = readMeta({ kind: "decision", player: 1, pot: 10, stack: 100, commit: [5, 0], streetCommit: [5, 0],
    actions: [{ kind: "fold" }, { kind: "call" }, { kind: "raise", amount: 2000 }] });
  const nit: Profile = { fold: 1.4, raise: 0.6, bet: 0.7, betMin: 0, raiseMin: 0 };
  function profileProps(over: Partial<ProfilePopoverProps> = {}): ProfilePopoverProps {
    return {
      names: ["OOP", "IP"], profiles: [null, null], startSeat: 1, flopOnly: false, reason: null,
      decision: { player: 1, kinds: facing.actions.map((a) => a.kind), infos: actionInfos(facing), frequencies: [0.8, 0.2, 0], note: null },
      onApply: vi.fn(), onRemove: vi.fn(), ...over,
    };
  }

  it("previews a preset at the decision and applies it to the seat", () => {
    const p = profileProps();
    render(<ProfilePopover {...p} />);
    fireEvent.click(button("Profile"));
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "Maniac" } });
    expect(box("Folding to bets").value).toBe("70");
    const cells = [...document.querySelectorAll(".profile-preview tbody tr")].map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent));
    expect(cells).toEqual([["80%", "56%"], ["20%", "34%"], ["0%", "10%"]]);
    fireEvent.click(button("Hold IP to this"));
    expect(p.onApply).toHaveBeenCalledWith(1, { fold: 0.7, raise: 2, bet: 1.6, betMin: 0.3, raiseMin: 0.1 });
  });

  it("checks the boxes, names the style, and changes or removes a seat's profile", () => {
    const p = profileProps({ profiles: [nit, null], decision: null });
    render(<ProfilePopover {...p} />);
    expect(button("OOP: Nit")).toBeTruthy();
    fireEvent.click(button("OOP: Nit"));
    // The start seat has no profile, another has: that one is shown.
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("Nit");
    expect(screen.getByText("Step to one of OOP's decisions to see what this does there.")).toBeTruthy();
    fireEvent.input(box("Bets at least"), { target: { value: "120" } });
    expect(screen.getByText("Shares go from 0% to 1,000%, minimums from 0% to 100%.")).toBeTruthy();
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("Custom");
    expect(button("Change OOP's profile").disabled).toBe(true);
    fireEvent.input(box("Bets at least"), { target: { value: "5" } });
    expect(button("Change OOP's profile").disabled).toBe(false);
    fireEvent.click(button("Remove OOP's profile"));
    expect(p.onRemove).toHaveBeenCalledWith(0);
  });
});
