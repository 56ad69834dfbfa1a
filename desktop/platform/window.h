#pragma once
// The program's one window "main" with its web view: the page's own files on
// the app's scheme, and the three engine endpoints adapted onto the bridge.

#include <span>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/page_files.h"
#include "platform/shell.h"

namespace desktop::platform {

struct WindowSetup {
  Bridge* bridge = nullptr;  // must outlive the process's last request thread
  std::span<const PageFile> page;
  // Test builds only: receives every message the page posts with
  // `window.webkit.messageHandlers.quorvantaTest.postMessage({ok, report})`,
  // and the page's console is copied to standard output.
  void (*on_test_message)(bool ok, std::string_view report, void* context) = nullptr;
  void* test_context = nullptr;
  // Started by WebKitWebDriver (`--automation`): the view may be driven by
  // an automation session, which the driver opens over WebKit's inspector
  // server.
  bool automation = false;
};

// Connects to the display; false when there is none.
bool init_window_system(int* argc, char*** argv);

// Creates the window on "index.html"; false when it cannot be set up.
bool open_main_window(const WindowSetup& setup);

// Runs the event loop until the window closes, then calls stop_engines.
// Returns the event loop's exit code.
int run_event_loop();

// Closes the window, which ends the event loop.
void close_main_window();

// The address the web view shows.
std::string shown_uri();

// The shell of the window: GTK's file choosers, modal over "main", and the
// user's default programs for addresses.
Shell gtk_shell();

}  // namespace desktop::platform
