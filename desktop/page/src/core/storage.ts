// The page's settings in the web view's local storage. Every access is
// guarded: storage that throws (disabled, full, sandboxed) reads as absent
// and a failed write is ignored, so the page runs on with its defaults.

const PREFIX = "quorvanta.";
const OLDER_PREFIX = "baltryquent.";

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored name of a prefixed setting. */
export function storedKey(key: string): string {
  return PREFIX + key;
}

/** Reads a key exactly as named (the few settings without the prefix). */
export function readRaw(name: string): string | null {
  try {
    return storage()?.getItem(name) ?? null;
  } catch {
    return null;
  }
}

/** Writes a key exactly as named; false when storage refused it. */
export function writeRaw(name: string, value: string): boolean {
  try {
    const store = storage();
    store?.setItem(name, value);
    return store !== null;
  } catch {
    // A full or refused storage keeps the old value; the page goes on.
    return false;
  }
}

export function removeRaw(name: string): void {
  try {
    storage()?.removeItem(name);
  } catch {
    // As for writes: nothing to do.
  }
}

/**
 * Reads a prefixed setting. A value found only under the older prefix is
 * moved under the current one on this first read.
 */
export function readStored(key: string): string | null {
  try {
    const store = storage();
    if (!store) return null;
    const value = store.getItem(storedKey(key));
    if (value !== null) return value;
    const older = store.getItem(OLDER_PREFIX + key);
    if (older === null) return null;
    // The older entry goes only once the value is safe under the new name.
    if (writeRaw(storedKey(key), older)) removeRaw(OLDER_PREFIX + key);
    return older;
  } catch {
    return null;
  }
}

/** Writes a prefixed setting; false when storage refused it (full, disabled). */
export function writeStored(key: string, value: string): boolean {
  return writeRaw(storedKey(key), value);
}

export function removeStored(key: string): void {
  removeRaw(storedKey(key));
}
