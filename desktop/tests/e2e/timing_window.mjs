// The window the by-hand timing scripts drive (see transfer_timing.sh): the
// program under WebKit's driver, with a script timeout long enough for the
// largest transfers.
import { createRequire } from "node:module";

/** Selenium, loaded from the page's own npm modules. */
export const webdriver = (pageFolder) => createRequire(`${pageFolder}/package.json`)("selenium-webdriver");

export async function openTimingWindow(program, pageFolder, server) {
  const { Builder } = webdriver(pageFolder);
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({ browserName: "quorvanta", "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } })
    .build();
  await driver.manage().setTimeouts({ script: 1_800_000 });
  return driver;
}
