import { expect, it } from "vitest";
import type { ShareRecord } from "./share";
import { fitted, pictureHeight } from "./sharePicture";

const action = { label: "Check", short: "Check", color: "#35c98a", frequency: 1, combos: 1 };
const made = { label: "Top set", share: 1, frequency: [1] };

it.each([
  [[action, action], [], 36 + 76 + 70 + 56 + 64],
  [[action, action, action], [made, made], 36 + 76 + 70 + 84 + 56 + 68 + 64],
])("the picture's height follows the actions and classes", (actions, classes, height) => {
  expect(pictureHeight({ title: "", line: "", actions, classes, filter: null } as ShareRecord)).toBe(height);
});

it.each([
  ["short", 10, "short"],
  ["a long line", 6, "a lon…"], // the ellipsis counts in the width
  ["ab  cd", 4, "ab…"], // trailing blanks go before the ellipsis
  ["abc", 0, "…"],
])("%j in %i characters reads %j", (text, width, expected) => {
  expect(fitted(text, width, (t) => t.length)).toBe(expected);
});
