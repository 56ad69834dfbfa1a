import { fireEvent, render, screen } from "@testing-library/preact";
import { expect, it, vi } from "vitest";
import type { Drill } from "./drills";
import { DrillsBar } from "./DrillsBar";

const drill: Drill = { name: "River bet", spot: "s", path: [0], trail: [{ text: "Check", player: 0 }], filter: "ds" };

it("lists the spot's drills, opens one, names a new one from the suggestion and forgets the one on screen", () => {
  const onOpen = vi.fn();
  const onSave = vi.fn();
  const onRemove = vi.fn();
  const { container } = render(
    <DrillsBar drills={[drill]} current={drill} suggested="OOP Check, ds" canSave={true} onOpen={onOpen} onSave={onSave} onRemove={onRemove} />,
  );
  const list = screen.getByLabelText("Saved drills for this spot") as HTMLSelectElement;
  expect([...list.options].map((o) => [o.textContent, o.disabled])).toEqual([["1 saved", true], ["River bet", false]]);
  fireEvent.change(list, { target: { value: "0" } });
  expect(onOpen).toHaveBeenCalledWith(drill);

  expect(screen.getByText("Remove this drill").getAttribute("title")).toBe('Forget the drill "River bet"');
  fireEvent.click(screen.getByText("Remove this drill"));
  expect(onRemove).toHaveBeenCalledWith(drill);

  fireEvent.click(screen.getByText("Save as a drill"));
  const name = screen.getByLabelText("Name of the drill") as HTMLInputElement;
  expect(name.value).toBe("OOP Check, ds");
  fireEvent.input(name, { target: { value: "   " } });
  expect((screen.getByText("Save") as HTMLButtonElement).disabled).toBe(true);
  fireEvent.keyDown(name, { key: "Escape" });
  expect(container.querySelector("input")).toBeNull();

  fireEvent.click(screen.getByText("Save as a drill"));
  fireEvent.input(screen.getByLabelText("Name of the drill"), { target: { value: " Mine " } });
  fireEvent.click(screen.getByText("Save"));
  expect(onSave).toHaveBeenCalledWith(" Mine ");
});
