import { fireEvent, render, screen } from "@testing-library/preact";
import { expect, it } from "vitest";
import type { SpotDescription } from "../core/spot";
import { FileMenu } from "./FileMenu";
import type { HeadsUp } from "./useHeadsUp";

const config = { board: "AsKd7c", pot: 10, stack: 100, ranges: ["", ""] } as unknown as SpotDescription;

it.each([
  ["two players", config, "Strategy and values, in the smallest file. Solving cannot go on from it."],
  // The three-way engine writes the whole solve for either item: the study item must not promise a small file.
  ["three players", { ...config, third: { range: "" } }, "A three-player solve is saved whole, the same file as to keep solving."],
])("Save for study says what it writes with %s", (_, solvedConfig, text) => {
  const solve = { built: { info: {}, hands: [] }, building: false, baselineBusy: null, solvedConfig } as unknown as HeadsUp;
  render(<FileMenu solve={solve} />);
  fireEvent.click(screen.getByRole("button", { name: "File" }));
  const item = screen.getByRole("menuitem", { name: /^Save for study/ });
  expect(item.querySelector(".muted")?.textContent).toBe(text);
});
