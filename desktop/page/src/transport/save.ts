// Text out of the page. A link with `download` does nothing in the desktop
// window, so a save goes through the host's save dialog whenever the host's
// file services are there, and through the link only in a plain browser.

/** Saves text under a suggested file name: the name of the file written, or null when the user cancelled the dialog. */
export function saveText(name: string, text: string, type = "text/plain"): Promise<string | null> {
  return saveBlob(name, new Blob([text], { type }));
}

/** Saves a blob (a picture, say) under a suggested file name: the name of the file written, or null when cancelled. */
export async function saveBlob(name: string, blob: Blob): Promise<string | null> {
  const files = globalThis.quorvantaFiles;
  if (files) {
    const path = await files.chooseSaveFile(name);
    if (path === null) return null;
    await files.writeFile(path, blob);
    // The user may have named the file otherwise in the dialog.
    return path.split(/[\\/]/).pop() || name;
  }
  const address = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 1000);
  return name;
}

/** Puts text on the clipboard; when the clipboard call is refused, the document's copy command; true on success. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Fall through to the copy command.
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  try {
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

/** Puts a PNG on the clipboard where the platform can hold pictures; false where it cannot or refuses. */
export async function copyPicture(png: Promise<Blob>): Promise<boolean> {
  try {
    if (typeof ClipboardItem === "undefined" || !navigator.clipboard?.write) return false;
    // The item is handed over while the picture is still being drawn, inside the user's gesture.
    await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
    return true;
  } catch {
    return false;
  }
}
