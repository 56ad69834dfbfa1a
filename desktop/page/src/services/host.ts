// The page's side of the desktop program's own services: outside links,
// the update check and install, and the engine facts for the diagnostics.
import { fromUtf8, utf8 } from "../transport/frame";
import { DESKTOP_OPS, PREFLOP_OPS } from "../transport/operations";
import { EngineFailure, postPreflop } from "../transport/postFrame";
import { PRODUCT_LINE, SUPPORT_ADDRESS } from "./config";

export const OP_START = DESKTOP_OPS.start;
export const OP_SYSTEM = PREFLOP_OPS.system;
export const OP_OPEN_EXTERNAL = DESKTOP_OPS.openExternal;
export const OP_UPDATE_CHECK = DESKTOP_OPS.updateCheck;
export const OP_UPDATE_INSTALL = DESKTOP_OPS.updateInstall;

export type Post = (operation: number, payload?: Uint8Array) => Promise<Uint8Array>;

/** Opens an address in the user's browser; a refusal is not shown. */
export function openExternal(url: string, post: Post = postPreflop): void {
  post(OP_OPEN_EXTERNAL, utf8(url)).catch(() => {});
}

export type UpdateInfo = { notes: string | null; version: string };
export type UpdateCheck = { available: UpdateInfo | null; current: string };

/** The check answer's JSON as an object, or null when it is not of that shape. */
export function parseUpdateCheck(text: string): UpdateCheck | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { available, current } = value as Record<string, unknown>;
  if (typeof current !== "string") return null;
  if (available === null) return { available: null, current };
  if (typeof available !== "object" || available === undefined) return null;
  const { notes, version } = available as Record<string, unknown>;
  if (typeof version !== "string" || version === "") return null;
  if (notes !== null && notes !== undefined && typeof notes !== "string") return null;
  return { available: { notes: typeof notes === "string" ? notes : null, version }, current };
}

/** Asks the program whether a newer version is published; null when anything fails. */
export async function updateCheck(post: Post = postPreflop): Promise<UpdateCheck | null> {
  try {
    return parseUpdateCheck(fromUtf8(await post(OP_UPDATE_CHECK)));
  } catch {
    return null;
  }
}

/** Installs the update the last check found. On success the program ends and this never settles. */
export async function updateInstall(post: Post = postPreflop): Promise<void> {
  await post(OP_UPDATE_INSTALL);
}

/**
 * The outside address a click on `href` should open in the browser, or null
 * when the web view should handle it: no address, one that does not parse,
 * the page's own origin, or a scheme other than http and https.
 */
export function outsideLinkTarget(href: string | null, pageAddress: string): string | null {
  if (href === null) return null;
  let url: URL;
  try {
    url = new URL(href, pageAddress);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  let own: string;
  try {
    own = new URL(pageAddress).origin;
  } catch {
    own = "";
  }
  if (url.origin === own) return null;
  return url.href;
}

/**
 * Sends every click on a link to an outside web address to the browser
 * instead of navigating the window. Returns the remover.
 */
export function interceptOutsideLinks(doc: Document, open: (url: string) => void = openExternal): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented) return;
    const target = event.target;
    const start = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
    const link = start?.closest("a[href]");
    if (!link) return;
    const address = outsideLinkTarget(link.getAttribute("href"), doc.location?.href ?? doc.baseURI);
    if (address === null) return;
    event.preventDefault();
    open(address);
  };
  doc.addEventListener("click", onClick, true);
  return () => doc.removeEventListener("click", onClick, true);
}

/** The feedback mail's address, with the product line as its subject. */
export function feedbackAddress(): string {
  return `mailto:${SUPPORT_ADDRESS}?subject=${encodeURIComponent(PRODUCT_LINE)}`;
}

export type SystemFacts = { memoryBytes: number; logicalCores: number; threads: number };

function parseSystem(text: string): SystemFacts {
  const value = JSON.parse(text) as Record<string, unknown>;
  const { memoryBytes, logicalCores, threads } = value;
  if (typeof memoryBytes !== "number" || typeof logicalCores !== "number" || typeof threads !== "number")
    throw new Error("The preflop engine's answer could not be read.");
  return { memoryBytes, logicalCores, threads };
}

/**
 * The preflop engine's `system` answer. An engine that is not running (or
 * has stopped) is started once and asked again.
 */
export async function preflopSystem(post: Post = postPreflop): Promise<SystemFacts> {
  try {
    return parseSystem(fromUtf8(await post(OP_SYSTEM)));
  } catch (e) {
    if (!(e instanceof EngineFailure)) throw e;
  }
  await post(OP_START);
  return parseSystem(fromUtf8(await post(OP_SYSTEM)));
}

/** The diagnostics line of the preflop engine: its facts, or why they are missing. */
export function systemLine(facts: SystemFacts | { failure: string }): string {
  if ("failure" in facts) return `Preflop engine: ${facts.failure}`;
  const gb = (facts.memoryBytes / 1e9).toFixed(1);
  return `Memory: ${gb} GB, ${facts.logicalCores} logical cores, ${facts.threads} threads for preflop`;
}

export type DiagnosticsFacts = {
  userAgent: string;
  system: SystemFacts | { failure: string };
  width: number;
  height: number;
  now: Date;
};

export function diagnosticsText(f: DiagnosticsFacts): string {
  return [
    PRODUCT_LINE,
    `Browser engine: ${f.userAgent}`,
    systemLine(f.system),
    `Window: ${f.width} \u00d7 ${f.height}`,
    `Time: ${f.now.toISOString()}`,
  ].join("\n");
}

/** The preflop engine's facts for the diagnostics, or why they are missing; never fails. */
export async function gatherSystem(post: Post = postPreflop): Promise<SystemFacts | { failure: string }> {
  try {
    return await preflopSystem(post);
  } catch (e) {
    return { failure: e instanceof Error ? e.message : String(e) };
  }
}

/** The diagnostics of this window, now, with the engine's facts gathered earlier. */
export function diagnosticsNow(system: SystemFacts | { failure: string }): string {
  return diagnosticsText({
    userAgent: navigator.userAgent,
    system,
    width: window.innerWidth,
    height: window.innerHeight,
    now: new Date(),
  });
}
