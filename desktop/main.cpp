// The desktop program: one window showing the embedded page, whose requests
// on the three endpoints reach up to three engine processes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/page_files.h"
#include "bridge/part_journal.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  // Never destroyed: request threads may still hold it while the program exits.
  auto* bridge = new desktop::Bridge;
  bridge->files = desktop::program_engine_files(QUORVANTA_BUILT_ENGINE);
  desktop::configure_host_services(bridge->host);
  desktop::configure_transfers(bridge->transfers);
  // Part files that saves killed with an earlier run left; off the main
  // thread, since a noted folder may sit on a slow or hung mount.
  std::thread([bridge] { desktop::sweep_noted_parts(bridge->host.grants); }).detach();
  bridge->host.shell = desktop::platform::gtk_shell();

  desktop::platform::WindowSetup setup;
  setup.bridge = bridge;
  setup.page = desktop::embedded_page();
  // WebKitWebDriver starts the program with this flag to drive its window.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) setup.automation = true;
  if (!desktop::platform::init_window_system(&argc, &argv)) {
    // Which display was tried tells the user what to fix.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "the window could not be set up\nNo display answered (DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\").\n",
                 x11 ? x11 : "", wayland ? wayland : "");
    return 1;
  }
  if (!desktop::platform::open_main_window(setup)) {
    std::fputs("the window could not be set up\n", stderr);
    return 1;
  }
  return desktop::platform::run_event_loop();
}
