// Text out of the page. A link with `download` does nothing in the desktop
// window, so a save goes through the host's save dialog whenever the host's
// file services are there, and through the link only in a plain browser.

/** Saves text under a suggested file name; false when the user cancelled the dialog. */
export async function saveText(name: string, text: string, type = "text/plain"): Promise<boolean> {
  const blob = new Blob([text], { type });
  const files = globalThis.quorvantaFiles;
  if (files) {
    const path = await files.chooseSaveFile(name);
    if (path === null) return false;
    await files.writeFile(path, blob);
    return true;
  }
  const address = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 1000);
  return true;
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
