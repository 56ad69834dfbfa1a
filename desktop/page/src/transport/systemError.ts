/**
 * Refusals from the desktop program and the engines end with the system's
 * own words for a failed file operation ("No such file or directory (os
 * error 2)"). A player reads plain English instead; codes without a plain
 * wording keep the system's words without the code.
 */

const PLAIN: ReadonlyArray<readonly [system: string, plain: string]> = [
  ["No such file or directory", "there is no such file"],
  ["Permission denied", "this program may not use that file"],
  ["Operation not permitted", "this program may not use that file"],
  ["Is a directory", "it is a folder, not a file"],
  ["Not a directory", "a folder in its path is a file"],
  ["No space left on device", "the disk is full"],
  ["Disk quota exceeded", "the disk quota is used up"],
  ["Read-only file system", "the disk can only be read"],
  ["File name too long", "the file's name is too long"],
  ["File too large", "the file is too large"],
  ["Too many levels of symbolic links", "it leads through too many links"],
  ["Input/output error", "the disk could not be read or written"],
  ["Text file busy", "another program is using the file"],
  ["Device or resource busy", "another program is using the file"],
];

const OS_ERROR = / \(os error \d+\)/g;

/**
 * `text` with the system's wording of file errors put plainly. The words
 * stay in lower case: the page puts them after the file's name and a colon.
 */
export function plainSystemError(text: string): string {
  let out = text;
  for (const [system, plain] of PLAIN) {
    out = out.split(system).join(plain);
  }
  return out.replace(OS_ERROR, "");
}
