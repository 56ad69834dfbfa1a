import { render } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { CardBack, CardFace, HandCards } from "./CardFace";
import { exampleRanges, exampleSpot } from "./example";

afterEach(() => vi.unstubAllGlobals());

it("example ranges: a failure status fails with its text and is forgotten; a success is kept", async () => {
  let status = 404;
  const fetched: string[] = [];
  vi.stubGlobal("fetch", async (path: string) => {
    fetched.push(path);
    return new Response(path.includes("oop") ? "AAAA" : "KKKK", { status: path.includes("ip") ? status : 200 });
  });
  await expect(exampleRanges()).rejects.toThrow("The example ranges could not be loaded.");
  status = 200;
  expect(await exampleRanges()).toEqual(["AAAA", "KKKK"]);
  await exampleRanges();
  expect(fetched).toEqual([
    "samples/example-oop.txt", "samples/example-ip.txt", "samples/example-oop.txt", "samples/example-ip.txt",
  ]);
  const spot = await exampleSpot();
  expect(spot).toMatchObject({ board: "QsJd8h7h", pot: 54, stack: 108, targetPct: 0.1, maxIterations: 300, ranges: ["AAAA", "KKKK"] });
});

it("card glyphs carry the card's spoken name and its suit's colour", () => {
  const { getByRole, getAllByRole } = render(
    <div>
      <CardFace card={43} />
      <HandCards hands={new Uint8Array([0, 1, 2, 3, 48, 49, 50, 51])} index={1} />
      <CardBack />
    </div>,
  );
  const queen = getByRole("img", { name: "Queen of spades" });
  expect(queen.className).toContain("suit-spades");
  expect(queen.className).toContain("card-md");
  expect(queen.textContent).toBe("Q♠");
  const aces = getAllByRole("img", { name: /^Ace of/ });
  expect(aces.map((a) => a.getAttribute("aria-label"))).toEqual([
    "Ace of clubs", "Ace of diamonds", "Ace of hearts", "Ace of spades",
  ]);
  expect(aces[0]?.className).toContain("card-xs");
  expect(getByRole("img", { name: "Face-down card" })).toBeTruthy();
});
