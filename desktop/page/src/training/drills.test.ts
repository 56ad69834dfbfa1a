import { describe, expect, it } from "vitest";
import { parseDrills, removeDrill, sameDrill, saveDrill, suggestedName, type Drill } from "./drills";

const drill = (fields: Partial<Drill>): Drill => ({
  name: "Bet river", spot: "A", path: [1, 0], trail: [{ text: "Check", player: 0 }, { text: "Bet 50%", player: 1 }], filter: "", ...fields,
});

describe("drills", () => {
  it("tells the same drill by spot, trimmed filter and path", () => {
    expect(sameDrill(drill({ filter: " ds " }), drill({ filter: "ds", name: "other" }))).toBe(true);
    expect(sameDrill(drill({}), drill({ path: [1, 1] }))).toBe(false);
    expect(sameDrill(drill({}), drill({ spot: "B" }))).toBe(false);
  });

  it("replaces the same drill and one of the same name on the spot, trimming name and filter", () => {
    let list = saveDrill([], drill({ name: "one" }));
    list = saveDrill(list, drill({ name: "two", path: [2] , trail: [{ text: "Bet" }] }));
    list = saveDrill(list, drill({ name: "two", spot: "B" }));
    list = saveDrill(list, drill({ name: "  two ", filter: " ds " }));
    expect(list.map((d) => [d.name, d.spot, d.filter])).toEqual([["one", "A", ""], ["two", "B", ""], ["two", "A", "ds"]]);
    expect(removeDrill(list, drill({ filter: "ds" })).map((d) => d.name)).toEqual(["one", "two"]);
  });

  it("keeps the newest 200", () => {
    let list: Drill[] = [];
    for (let i = 0; i < 201; i++) list = saveDrill(list, drill({ name: `d${i}`, path: [i], trail: [{ text: "x" }] }));
    expect(list).toHaveLength(200);
    expect(list[0]?.name).toBe("d1");
  });

  it("suggests the line and filter as a name", () => {
    expect(suggestedName("", "")).toBe("Start of the hand");
    expect(suggestedName("OOP Check · IP Bet 50%", " ds ")).toBe("OOP Check · IP Bet 50%, ds");
  });

  it("reads only well-formed drills", () => {
    const ok = drill({});
    const text = JSON.stringify([
      ok, { ...ok, path: [1.5, 0] }, { ...ok, trail: [ok.trail[0]] }, { ...ok, trail: [{ text: 1 }, { text: "x" }] },
      { ...ok, name: null }, "x", null,
    ]);
    expect(parseDrills(text)).toEqual([ok]);
    expect(parseDrills("[")).toEqual([]);
    expect(parseDrills('{"a":1}')).toEqual([]);
  });
});
