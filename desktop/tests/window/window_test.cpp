// The window test: opens the real window with the test page, which reports
// what the web view supports; then checks a screenshot of the screen for the
// window's size (the screen's work area at most), place and colour, closes the window and checks that no
// engine is left.
//
// Usage: quorvanta-window-test [--screenshot PATH] [--stay-open]
//   --stay-open  after the checks, prints "engines: PID..." and keeps running
//                (the caller kills it to test the engines' end).

#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <span>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "config.h"
#include "platform/opening_size.h"
#include "platform/window.h"

namespace {

namespace config = desktop::config;

struct TestRun {
  desktop::Bridge* bridge = nullptr;
  const char* screenshot = nullptr;
  bool stay_open = false;
  bool verdict_seen = false;
  bool page_ok = false;
  bool screen_ok = false;
  bool min_size_ok = false;
  bool uri_ok = false;
  bool dialog_ok = false;
  std::vector<int> engines;
  // The "Save solve" dialog's request, run on a thread of its own like a
  // page request.
  std::thread save_request;
  std::vector<std::uint8_t> save_answer;
  int dialog_polls = 0;
  int screen_looks = 0;
};

TestRun run;

GtkWindow* main_gtk_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (std::strcmp(gtk_widget_get_name(GTK_WIDGET(w->data)), config::kWindowLabel) == 0)
      found = GTK_WINDOW(w->data);
  g_list_free(windows);
  return found;
}

// The window has no frame under Xvfb (no window manager), so the pixels of
// the background colour must fill exactly a 1440 x 900 box centred on the
// screen, apart from the test page's text.
bool check_screen() {
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (!shot) {
    std::printf("screen: no screenshot\n");
    return false;
  }
  if (run.screenshot) gdk_pixbuf_save(shot, run.screenshot, "png", nullptr, nullptr);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  const auto& bg = config::kBackground;
  int left = width, top = height, right = -1, bottom = -1;
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (p[0] != bg.red || p[1] != bg.green || p[2] != bg.blue) continue;
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  g_object_unref(shot);
  const int box_w = right - left + 1, box_h = bottom - top + 1;
  // Without a window manager the work area is the whole screen.
  const desktop::platform::WindowSize want = desktop::platform::opening_size({width, height});
  const int want_left = (width - want.width) / 2;
  const int want_top = (height - want.height) / 2;
  const double filled = static_cast<double>(count) / (want.width * want.height);
  // The window's own size too: one larger than a small screen would still
  // fill the screen's box.
  GtkWindow* window = main_gtk_window();
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  const int window_w = gdk ? gdk_window_get_width(gdk) : 0, window_h = gdk ? gdk_window_get_height(gdk) : 0;
  std::printf("screen %dx%d: background #%02X%02X%02X fills a %dx%d box at (%d,%d), %.1f%% of it; "
              "expected %dx%d at (%d,%d); the window is %dx%d\n",
              width, height, bg.red, bg.green, bg.blue, box_w, box_h, left, top, 100 * filled,
              want.width, want.height, want_left, want_top, window_w, window_h);
  return box_w == want.width && box_h == want.height && window_w == want.width &&
         window_h == want.height && std::abs(left - want_left) <= 1 &&
         std::abs(top - want_top) <= 1 && filled > 0.9;
}

gboolean shoot_and_cancel(gpointer data) {
  auto* dialog = static_cast<GtkWindow*>(data);
  if (run.screenshot) {
    GdkWindow* root = gdk_get_default_root_window();
    if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                     gdk_window_get_height(root))) {
      const std::string path = std::string(run.screenshot) + ".dialog.png";
      gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
      g_object_unref(shot);
    }
  }
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_timeout_add(200, [](gpointer) -> gboolean {
    run.save_request.join();
    // Cancelled: code 0 and no bytes.
    const std::vector<std::uint8_t> cancelled(12, 0);
    run.dialog_ok = run.dialog_ok && run.save_answer == cancelled;
    std::printf("cancelled dialog answered %s\n", run.save_answer == cancelled ? "code 0, no bytes" : "WRONGLY");
    desktop::platform::close_main_window();
    return G_SOURCE_REMOVE;
  }, nullptr);
  return G_SOURCE_REMOVE;
}

// Waits for the "Save solve" dialog of operation 61, checks that it is shown
// modal over the window, cancels it and closes the window.
gboolean find_save_dialog(gpointer) {
  GtkWindow* main = main_gtk_window();
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* dialog = nullptr;
  for (GList* w = windows; w; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (title && std::strcmp(title, "Save solve") == 0 && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
      dialog = GTK_WINDOW(w->data);
  }
  g_list_free(windows);
  if (!dialog) {
    // Up to 30 s: the limit only ends a wait that failed.
    if (++run.dialog_polls < 600) return G_SOURCE_CONTINUE;
    std::printf("no \"Save solve\" dialog appeared\n");
    desktop::platform::close_main_window();
    return G_SOURCE_REMOVE;
  }
  const bool over = gtk_window_get_transient_for(dialog) == main && gtk_window_get_modal(dialog);
  std::printf("\"Save solve\" dialog: %s, %s\n", over ? "transient for the window" : "NOT over the window",
              gtk_window_get_modal(dialog) ? "modal" : "not modal");
  run.dialog_ok = over;
  // Give the dialog time to draw before the picture.
  g_timeout_add(700, shoot_and_cancel, dialog);
  return G_SOURCE_REMOVE;
}

void start_save_dialog() {
  run.save_request = std::thread([] {
    const std::string payload = "\nsolve 1";
    run.save_answer = desktop::host_service(
        run.bridge->host, 61,
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  });
  g_timeout_add(50, find_save_dialog, nullptr);
}

gboolean check_min_size(gpointer) {
  GtkWindow* window = main_gtk_window();
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  const int w = gdk ? gdk_window_get_width(gdk) : 0, h = gdk ? gdk_window_get_height(gdk) : 0;
  run.min_size_ok = w >= config::kWindowMinWidth && h >= config::kWindowMinHeight;
  std::printf("asked for 600x400, the window is %dx%d (minimum %dx%d)\n", w, h,
              config::kWindowMinWidth, config::kWindowMinHeight);
  for (int slot = 0; slot < desktop::kSlotCount; ++slot)
    if (int pid = desktop::engine_pid(*run.bridge, slot)) run.engines.push_back(pid);
  if (run.stay_open) {
    std::printf("engines:");
    for (int pid : run.engines) std::printf(" %d", pid);
    std::printf("\n");
    std::fflush(stdout);
  } else {
    start_save_dialog();
  }
  return G_SOURCE_REMOVE;
}

// The page's last frame reaches the screen in its own time on a busy machine:
// the picture is taken again until it shows the window, for up to 20 s.
gboolean after_render(gpointer) {
  run.screen_ok = check_screen();
  if (!run.screen_ok && ++run.screen_looks < 80) return G_SOURCE_CONTINUE;
  const std::string uri = desktop::platform::shown_uri();
  run.uri_ok = uri == std::string(config::kPageOrigin) + "/" + config::kWindowPage;
  std::printf("the view shows %s\n", uri.c_str());
  if (GtkWindow* window = main_gtk_window()) gtk_window_resize(window, 600, 400);
  g_timeout_add(300, check_min_size, nullptr);
  return G_SOURCE_REMOVE;
}

void on_verdict(bool ok, std::string_view report, void*) {
  if (run.verdict_seen) return;
  run.verdict_seen = true;
  run.page_ok = ok;
  std::printf("page report:\n%.*s\n", static_cast<int>(report.size()), report.data());
  std::fflush(stdout);
  g_timeout_add(250, after_render, nullptr);
}

gboolean give_up(gpointer) {
  // A run that stays open ends only when its caller ends it.
  if (run.stay_open && run.verdict_seen) return G_SOURCE_REMOVE;
  std::printf("no verdict from the page in time\n");
  desktop::platform::close_main_window();
  return G_SOURCE_REMOVE;
}

bool gone(int pid) {
  // A child of this process is gone once reaped; a zombie would still answer.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) run.screenshot = argv[++i];
    else if (std::strcmp(argv[i], "--stay-open") == 0) run.stay_open = true;
  }
  run.bridge = new desktop::Bridge;
  run.bridge->files = desktop::program_engine_files(QUORVANTA_BUILT_ENGINE);
  run.bridge->host.shell = desktop::platform::gtk_shell();

  desktop::platform::WindowSetup setup;
  setup.bridge = run.bridge;
  setup.page = desktop::embedded_page();
  setup.on_test_message = on_verdict;
  if (!desktop::platform::init_window_system(&argc, &argv) ||
      !desktop::platform::open_main_window(setup)) {
    std::fputs("the window could not be set up\n", stderr);
    return 1;
  }
  // A hang's limit: the page's first verdict takes seconds on a quiet machine
  // and may take tens on a busy one.
  g_timeout_add_seconds(100, give_up, nullptr);
  desktop::platform::run_event_loop();
  // A dialog request that never got its dialog still waits; let it go.
  if (run.save_request.joinable()) run.save_request.detach();

  // Closing the window ran the exit hook: every engine must be gone.
  bool engines_ok = !run.engines.empty();
  for (int pid : run.engines) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone(pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ended = gone(pid);
    std::printf("engine %d %s after the window closed\n", pid, ended ? "ended" : "STILL RUNS");
    engines_ok = engines_ok && ended;
  }
  const bool ok = run.verdict_seen && run.page_ok && run.screen_ok && run.min_size_ok &&
                  run.uri_ok && engines_ok && (run.stay_open || run.dialog_ok);
  std::printf("window test: %s (page %s, screen %s, minimum size %s, address %s, engines %s, "
              "save dialog %s)\n",
              ok ? "passed" : "FAILED", run.page_ok ? "ok" : "failed",
              run.screen_ok ? "ok" : "failed", run.min_size_ok ? "ok" : "failed",
              run.uri_ok ? "ok" : "failed", engines_ok ? "ok" : "failed",
              run.dialog_ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
