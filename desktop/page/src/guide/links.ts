// Where a link of the guide leads: a section of the guide itself, or an
// address the program opens in the user's browser.
import { outsideLinkTarget } from "../services/host";

export type LinkAction = { kind: "section"; id: string } | { kind: "outside"; address: string } | { kind: "none" };

/**
 * "#id" stays in the page. Anything else may only leave it for the browser:
 * https to any host, http only to this machine (the rule the program itself
 * applies); everything else does nothing at all.
 */
export function linkAction(target: string, pageAddress: string): LinkAction {
  if (target.startsWith("#")) return { kind: "section", id: target.slice(1) };
  const address = outsideLinkTarget(target, pageAddress);
  if (address === null) return { kind: "none" };
  const url = new URL(address);
  const local = url.hostname === "localhost" || url.hostname === "127.0.0.1";
  if (url.protocol === "https:" || local) return { kind: "outside", address };
  return { kind: "none" };
}
