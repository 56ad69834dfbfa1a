// Only when WebDriver drives the window (navigator.webdriver): the page's own
// functions for the end-to-end checks, so they test this code rather than a
// copy of it. A normal start never sets this.
import { postPreflop } from "./transport/postFrame";

export function exposeForAutomation(): void {
  if (!navigator.webdriver) return;
  Object.assign(globalThis, {
    quorvantaTest: { postPreflop },
  });
}
