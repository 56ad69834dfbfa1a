import { describe, expect, it } from "vitest";
import { plainSystemError } from "./systemError";

describe("plainSystemError", () => {
  it.each([
    ["No such file or directory (os error 2)", "there is no such file"],
    ["gone.plosolve could not be read: No such file or directory (os error 2)", "gone.plosolve could not be read: there is no such file"],
    ["The solve could not be saved: No such file or directory", "The solve could not be saved: there is no such file"],
    ["Permission denied (os error 13)", "this program may not use that file"],
    ["Is a directory (os error 21)", "it is a folder, not a file"],
    ["a.plosolve could not be read: Input/output error (os error 5)", "a.plosolve could not be read: the disk could not be read or written"],
    ["No space left on device (os error 28)", "the disk is full"],
    // A code without plain words keeps the system's words, not the code.
    ["Stale file handle (os error 116)", "Stale file handle"],
    // Sentences of this program pass as they are.
    ["That file was not chosen here.", "That file was not chosen here."],
    ["This spot needs about 0.41 GB, more than the 0.40 GB available. Close other programs.", "This spot needs about 0.41 GB, more than the 0.40 GB available. Close other programs."],
  ])("%s", (system, plain) => {
    expect(plainSystemError(system)).toBe(plain);
  });
});
