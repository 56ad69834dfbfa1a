#include "platform/window.h"
#include "platform/window_gtk.h"
#include "platform/opening_size.h"
#include "platform/rendering.h"
#include "platform/page_stops.h"
#include "platform/request_threads.h"
#include "platform/sandbox_records.h"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/origin.h"
#include "bridge/request_body.h"
#include "config.h"

namespace desktop::platform {

namespace {

struct MainWindow {
  WindowSetup setup;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::deque<std::int64_t> terminations;  // when web processes ended, microseconds, last minute
};

// One window per process, set up once on the main thread.
MainWindow main_window;

// By-hand timing (bench/window_timing.sh): with QUORVANTA_TIMING_LOG naming a
// file, the program's start, the page's load steps and each endpoint
// request's legs on this side of WebKit are appended to it, in microseconds
// of the real-time clock (comparable with the page's performance.timeOrigin).
struct TimingLog {
  std::mutex lock;
  std::FILE* file = nullptr;
};
TimingLog timing;

void open_timing_log() {
  const char* path = g_getenv("QUORVANTA_TIMING_LOG");
  if (path && *path) timing.file = std::fopen(path, "a");
}

void note_timing(const char* format, ...) G_GNUC_PRINTF(1, 2);
void note_timing(const char* format, ...) {
  if (!timing.file) return;
  std::lock_guard hold(timing.lock);
  va_list args;
  va_start(args, format);
  std::vfprintf(timing.file, format, args);
  va_end(args);
  std::fputc('\n', timing.file);
  std::fflush(timing.file);
}

// An answer computed on a request thread, waiting to be finished on the main
// thread (WebKit objects are used on the main thread only).
struct Pending {
  WebKitURISchemeRequest* request = nullptr;  // holds a reference
  // The request's body, read on the request thread and released on the main
  // thread with the request (WebKit's own objects behind it are not
  // thread-safe to release); null for a request without a body.
  GInputStream* body = nullptr;
  Reply reply;
  // Timing only: when the handler was called, the request thread began, and
  // its answer was ready; the operation asked.
  gint64 entered = 0, began = 0, answered = 0;
  std::uint32_t op = 0;
};

void finish(WebKitURISchemeRequest* request, Reply reply) {
  auto* body = new std::vector<std::uint8_t>(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const Header& h : reply.headers) {
    const std::string name(h.name), value(h.value);
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (name == "Content-Type") {
      // WebKit wants the bare media type here; the full value stays in the headers.
      const std::string media = value.substr(0, value.find(';'));
      webkit_uri_scheme_response_set_content_type(response, media.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean finish_pending(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const gint64 woken = timing.file ? g_get_real_time() : 0;
  finish(pending->request, std::move(pending->reply));
  if (pending->body) g_object_unref(pending->body);
  g_object_unref(pending->request);
  if (timing.file)
    note_timing("request op %u entered %" G_GINT64_FORMAT " thread %" G_GINT64_FORMAT
                " handled %" G_GINT64_FORMAT " main %" G_GINT64_FORMAT " finished %" G_GINT64_FORMAT,
                pending->op, pending->entered, pending->began - pending->entered,
                pending->answered - pending->began, woken - pending->answered,
                g_get_real_time() - woken);
  delete pending;
  return G_SOURCE_REMOVE;
}

// Pieces of a body from WebKit's stream, read on a request thread: a body
// of hundreds of megabytes read on the main thread held the window for
// seconds.
ReadPiece body_reader(GInputStream* stream, std::uint32_t* op) {
  return [stream, op, at = std::size_t{0}](std::uint8_t* into, std::size_t size) mutable -> std::ptrdiff_t {
    if (!stream) return 0;
    const gssize n = g_input_stream_read(stream, into, size, nullptr, nullptr);
    // Timing only: the operation, from the first four bytes.
    if (timing.file && n > 0 && at < 4) {
      const std::size_t take = std::min<std::size_t>(4 - at, static_cast<std::size_t>(n));
      std::memcpy(reinterpret_cast<std::uint8_t*>(op) + at, into, take);
    }
    if (n > 0) at += static_cast<std::size_t>(n);
    return static_cast<std::ptrdiff_t>(n);
  };
}

// Never destroyed: its threads may still wait on it while the program exits.
RequestThreads& request_threads() {
  static auto* threads = new RequestThreads;
  return *threads;
}

// serve_scheme: every endpoint request gets a thread of its own, which may
// wait on its engine for as long as the engine works.
void serve_scheme(WebKitURISchemeRequest* request, gpointer slot_data) {
  const int slot = GPOINTER_TO_INT(slot_data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (!origin_allowed(origin ? origin : "")) {
    finish(request, foreign_origin_reply());
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  auto* pending = new Pending;
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  if (timing.file) pending->entered = g_get_real_time();
  // Taken here, read on the request thread.
  pending->body = webkit_uri_scheme_request_get_http_body(request);
  const bool started = request_threads().run([pending, slot,
                                              method = std::string(method ? method : "GET")] {
    if (timing.file) pending->began = g_get_real_time();
    pending->reply = handle_request(*main_window.setup.bridge, slot, method,
                                    body_reader(pending->body, &pending->op));
    if (timing.file) pending->answered = g_get_real_time();
    // Posted rather than invoked: g_main_context_invoke would run the
    // callback on this thread whenever the main loop does not hold the
    // context, as during exit.
    g_idle_add_full(G_PRIORITY_DEFAULT, finish_pending, pending, nullptr);
  });
  if (!started) {
    pending->reply = endpoint_reply(503);
    finish_pending(pending);
  }
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  Reply reply = page_reply(main_window.setup.page, path);
  if (timing.file)
    note_timing("page %s %zu %" G_GINT64_FORMAT, path ? path : "", reply.body.size(), g_get_real_time());
  finish(request, std::move(reply));
}

// Links to other places open in the system's browser (a later concern);
// here the view simply never leaves the app's own origin, in any frame.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (navigation_allowed(uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  bool ok = false;
  std::string report;
  if (jsc_value_is_object(value)) {
    JSCValue* ok_value = jsc_value_object_get_property(value, "ok");
    JSCValue* report_value = jsc_value_object_get_property(value, "report");
    ok = jsc_value_to_boolean(ok_value);
    char* text = jsc_value_to_string(report_value);
    report = text ? text : "";
    g_free(text);
    g_object_unref(ok_value);
    g_object_unref(report_value);
  }
  main_window.setup.on_test_message(ok, report, main_window.setup.test_context);
}

// A web process that ends under the page (a crash, or the system's memory
// limit) takes the page and everything it held with it, and leaves a frozen
// last frame; the view never loads again by itself.
// After repeated crashes a page that would crash again is not loaded again:
// the window says so in a plain GTK label instead.
void give_up_reloading(std::size_t stops) {
  if (!main_window.window) return;
  g_object_ref(main_window.view);  // kept for shown_uri and the driver
  gtk_container_remove(GTK_CONTAINER(main_window.window), GTK_WIDGET(main_window.view));
  GtkWidget* label = gtk_label_new(platform::gave_up_text(stops).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_container_add(GTK_CONTAINER(main_window.window), label);
  gtk_widget_show(label);
}

void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The page drove the engines and held the only record of their solves; the
  // new page starts each engine afresh (`start`) and could not reach them.
  // Until then an engine would go on with the dead page's last request (a
  // measure takes minutes) at full CPU for nobody, so they all end now.
  end_engines(*main_window.setup.bridge);
  auto& times = main_window.terminations;
  if (!platform::note_page_stop(times, g_get_monotonic_time())) {
    give_up_reloading(times.size());
    return;
  }
  // The page reads why it was loaded again and tells the user in a sentence.
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory" : "crashed";
  const std::string again = std::string(config::kPageOrigin) + "/" + config::kWindowPage +
                            "?recovered=" + why;
  webkit_web_view_load_uri(view, again.c_str());
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static const char* const names[] = {"started", "redirected", "committed", "finished"};
  note_timing("load %s %" G_GINT64_FORMAT, names[event], g_get_real_time());
}

// The driver's session asks for a view to drive: it is the window's own.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) {
  return main_window.view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The driver matches a session's "browserName" against this name.
  webkit_application_info_set_name(info, "quorvanta");
  webkit_application_info_set_version(info, 1, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

#ifdef QUORVANTA_TEST_SEAMS
// Test builds only: with QUORVANTA_TEST_ANSWERS naming a file of paths (one a
// line, an empty line for "cancelled"), the host dialogs and the web view's
// own file chooser (<input type=file>) answer from it in order, and their
// answers are granted like real choices, so end-to-end tests run unattended.
gboolean scripted_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  HostServices& host = main_window.setup.bridge->host;
  std::optional<std::string> path =
      host.shell.choose ? host.shell.choose(DialogRequest{}) : std::nullopt;
  if (!path) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  grant_file(host.grants, *path);
  const char* files[] = {path->c_str(), nullptr};
  webkit_file_chooser_request_select_files(request, files);
  return TRUE;
}

void install_test_seams(WebKitWebView* view) {
  const char* list = g_getenv("QUORVANTA_TEST_ANSWERS");
  if (!list || !*list) return;
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(list, &text, &length, nullptr)) return;
  main_window.setup.bridge->host.shell = scripted_shell(read_answer_list(std::string(text, length)));
  g_free(text);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(scripted_file_chooser), nullptr);
}
#endif

WebKitWebContext* make_context() {
  // Local storage and the indexed databases persist below the user's data
  // folder, so the page's settings survive a restart.
  char* data = g_build_filename(g_get_user_data_dir(), config::kDataFolder, nullptr);
  char* cache = g_build_filename(g_get_user_cache_dir(), config::kDataFolder, nullptr);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web processes run in WebKit's bubblewrap sandbox (off by default in
  // this API version); WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 turns it
  // off where user namespaces are not available.
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  const std::string page_scheme(config::kPageScheme);
  webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), serve_page, nullptr,
                                         nullptr);
  for (int slot = 0; slot < kSlotCount; ++slot)
    webkit_web_context_register_uri_scheme(context, config::kEndpointSchemes[slot], serve_scheme,
                                           GINT_TO_POINTER(slot), nullptr);
  // Secure, so the page is a secure context (needed for cross-origin
  // isolation); CORS-enabled, so the page may call the endpoints.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme.c_str());
  for (const char* scheme : config::kEndpointSchemes) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  return context;
}

// WebKit's sandbox leaves, for the desktop portal, a folder
// `.flatpak/webkit-<this pid>-<n>` holding `bwrapinfo.json` for each process it
// starts, under the runtime folder (the cache folder where XDG_RUNTIME_DIR is
// unset), and never removes it: every start left two behind. The records name
// only a program's sandboxed children, which end with it, so this program's go
// at exit, and at start those of programs that no longer run (ended by a
// signal nobody handled, SIGKILL or a crash). `keep` says which pids' stay.
template <class Keep>
void remove_sandbox_records(Keep keep) {
  const std::string folder = std::string(g_get_user_runtime_dir()) + "/.flatpak";
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  std::vector<std::string> gone;
  while (const char* name = g_dir_read_name(dir)) {
    const std::optional<long> pid = sandbox_record_pid(name);
    if (pid && !keep(*pid)) gone.push_back(folder + "/" + name);
  }
  g_dir_close(dir);
  for (const std::string& record : gone) {
    g_unlink((record + "/bwrapinfo.json").c_str());
    // Kept if WebKit ever puts more there: nothing unknown is deleted.
    g_rmdir(record.c_str());
  }
}

bool runs(long pid) {
  // EPERM: it runs, as another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// A signal that asks the program to end (SIGTERM from a logout, a shutdown or
// `kill`; SIGINT from the terminal; SIGHUP when the terminal goes) closes the
// window as the user would, so the engines end and the records go, and the
// program exits 0. Taken on the main loop, never in the signal handler.
gboolean close_on_signal(gpointer) {
  // A question asked over the window runs a loop of its own and would hold
  // the close up until answered: it is cancelled, as its Cancel button would.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
  g_list_free(windows);
  close_main_window();
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool init_window_system(int* argc, char*** argv) {
  // WebKitGTK exposes SharedArrayBuffer only with this JavaScriptCore option,
  // which its web process inherits from our environment. It is safe here
  // because the view never shows anything but the app's own page, so no
  // other origin shares the web process; and WebKitGTK does not grant
  // cross-origin isolation to a custom scheme's page, which would otherwise
  // turn it on.
  g_setenv("JSC_useSharedArrayBuffer", "1", FALSE);
  // WebKit's own allocator marks every page it gives back with
  // MADV_DONTDUMP, which splits the heap's mappings; after the page has held
  // and dropped a few large ranges the web process reaches the kernel's
  // map-count limit (vm.max_map_count, 65,530 by default), madvise fails
  // with EAGAIN, and the allocator retries it forever: the page freezes
  // with a core busy. The system allocator, which WebKit uses when "Malloc"
  // is set, keeps a few thousand mappings through the same work (WebKit bug
  // 319025). The web process inherits the variable.
  g_setenv("Malloc", "1", FALSE);
  open_timing_log();
  note_timing("start %" G_GINT64_FORMAT, g_get_real_time());
  g_set_prgname(config::kIdentifier);
  g_set_application_name(std::string(config::kProductName).c_str());
  if (!gtk_init_check(argc, argv)) return false;
  note_timing("gtk %" G_GINT64_FORMAT, g_get_real_time());
  // A signal ignored at start stays so: `nohup` and a shell's background
  // jobs ask that of SIGHUP and SIGINT.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction was = {};
    if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    g_unix_signal_add(signal, close_on_signal, nullptr);
  }
  const long self = ::getpid();
  remove_sandbox_records([self](long pid) { return pid == self || runs(pid); });
  // The web view draws a select's list as a GTK menu: the theme's dark
  // variant keeps it in the page's dark colours.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  return true;
}

namespace {

// The work area (the screen less panels and docks) of the monitor the window
// will open on; zero when the display does not tell.
WindowSize work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area = {};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

}  // namespace

bool open_main_window(const WindowSetup& setup) {
  if (!setup.bridge || main_window.window) return false;
  main_window.setup = setup;

  // The window first: the rendering check below needs it realized, and must
  // come before the web view exists.
  const auto& bg = config::kBackground;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  main_window.window = window;
  gtk_widget_set_name(window, config::kWindowLabel);
  gtk_window_set_title(GTK_WINDOW(window), config::kWindowTitle);
  const WindowSize size = opening_size(work_area());
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  GdkGeometry limits = {};
  limits.min_width = config::kWindowMinWidth;
  limits.min_height = config::kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  char css[96];
  std::snprintf(css, sizeof css, "#%s { background-color: #%02X%02X%02X; }", config::kWindowLabel,
                bg.red, bg.green, bg.blue);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);

  // With only a software OpenGL (llvmpipe and kin: Xvfb, most virtual
  // machines, no GPU driver) the web process paints its layers with Skia on
  // the CPU instead of through that OpenGL, whose rendering threads have
  // crashed it; layers are still composited, as everywhere else. The web
  // process inherits the variable: it starts with the first load below.
  // (WebKit's non-composited mode, the other CPU path, stops WebDriver's
  // screenshots after the first.)
  if (!gpu_rendering_available(window)) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  note_timing("rendering %" G_GINT64_FORMAT, g_get_real_time());

  WebKitWebContext* context = make_context();
  if (setup.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (setup.on_test_message) {
    g_signal_connect(content, "script-message-received::quorvantaTest", G_CALLBACK(test_message),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "quorvantaTest");
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", setup.automation,
                                            nullptr));
  g_object_unref(content);
  g_object_unref(context);
  if (!view) {
    gtk_widget_destroy(window);
    main_window.window = nullptr;
    return false;
  }
  main_window.view = view;
  note_timing("view %" G_GINT64_FORMAT, g_get_real_time());

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (setup.on_test_message) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(web_process_terminated), nullptr);
  if (timing.file) g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
#ifdef QUORVANTA_TEST_SEAMS
  install_test_seams(view);
#endif

  const GdkRGBA background = {bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, bg.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     main_window.window = nullptr;  // dialogs asked for later get no parent
                   }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // Asked before the window is shown: the web process (the longest step of
  // a start) then starts while the window maps.
  const std::string start =
      std::string(config::kPageOrigin) + "/" + config::kWindowPage;
  webkit_web_view_load_uri(view, start.c_str());
  note_timing("asked %" G_GINT64_FORMAT, g_get_real_time());
  gtk_widget_show_all(window);
  note_timing("shown %" G_GINT64_FORMAT, g_get_real_time());
  return true;
}

int run_event_loop() {
  gtk_main();
  // The exit event: no engine may outlive the window. The saves they fed
  // then fail at once; each removes its part file on its own thread, which
  // the program's end would cut short.
  stop_engines(*main_window.setup.bridge);
  finish_saves(*main_window.setup.bridge, kCloseWaitForParts);
  const long self = ::getpid();
  remove_sandbox_records([self](long pid) { return pid != self; });
  return 0;
}

void close_main_window() {
  if (main_window.window) gtk_widget_destroy(main_window.window);
  main_window.window = nullptr;
}

GtkWindow* main_gtk_window() {
  return main_window.window ? GTK_WINDOW(main_window.window) : nullptr;
}

std::string shown_uri() {
  const char* uri = main_window.view ? webkit_web_view_get_uri(main_window.view) : nullptr;
  return uri ? uri : "";
}

}  // namespace desktop::platform
