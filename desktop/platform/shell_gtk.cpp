// The real shell: GTK's native file choosers (the desktop portal where there
// is one), a GTK question for overwrites, and the user's default program for
// addresses. Called from request threads; every GTK call runs on the main
// thread while the request thread waits.

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

#include "platform/window.h"
#include "platform/window_gtk.h"

namespace desktop::platform {

namespace {

// One request thread waiting for the main thread's answer.
template <class T>
struct Waiter {
  std::mutex lock;
  std::condition_variable ready;
  bool done = false;
  T value{};

  void finish(T v) {
    std::lock_guard hold(lock);
    value = std::move(v);
    done = true;
    // Notified with the lock still held: the waiter lives on the request thread's stack, and
    // wait() cannot return and let it be destroyed until this lock is released.
    ready.notify_one();
  }
  T wait() {
    std::unique_lock hold(lock);
    // The flag covers both a wakeup without cause and an answer that came before the wait began.
    ready.wait(hold, [this] { return done; });
    return std::move(value);
  }
};

// Posted rather than invoked: g_main_context_invoke would run the callback on
// the request thread whenever the main loop does not hold the context.
template <class F>
void post_to_main(F f) {
  // Moved to the heap because the callback runs after this function has returned; the callback
  // deletes it.
  auto* task = new F(std::move(f));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<F*>(data);
        (*t)();
        delete t;
        // Removing the source makes the task run once, which the delete above depends on.
        return G_SOURCE_REMOVE;
      },
      task, nullptr);
}

// "*.[pP][lL][oO]..." so that an extension matches in either case.
std::string either_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Tries the asked folder, then the documents folder, then the home folder. The first two must
// exist as folders; the documents folder may also be unset, which gives null.
std::string start_folder(const std::string& asked) {
  if (!asked.empty() && g_file_test(asked.c_str(), G_FILE_TEST_IS_DIR)) return asked;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

using Choice = std::optional<std::string>;

// Runs on the main thread and returns while the dialog is still open; the answer reaches the
// waiter later, through the "response" handler.
void show_chooser(const DialogRequest& request, Waiter<Choice>* waiter) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (request.kind == DialogKind::folder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  } else if (request.kind == DialogKind::save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  }
  // A native dialog is a plain object, not a widget: the reference made here is ours and is
  // dropped in the response handler.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), main_gtk_window(), action, accept, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_current_folder(chooser, start_folder(request.start_folder).c_str());
  if (request.kind == DialogKind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  }
  // Extensions count only together with a filter name; without one they are ignored.
  if (!request.filter_name.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    for (const std::string& e : request.extensions)
      gtk_file_filter_add_pattern(filter, either_case_pattern(e).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  // Borrowed, not owned: the waiter stays valid until finish() is called on it.
  g_object_set_data(G_OBJECT(dialog), "quorvanta-waiter", waiter);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                     auto* w = static_cast<Waiter<Choice>*>(
                         g_object_get_data(G_OBJECT(d), "quorvanta-waiter"));
                     Choice choice;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // Null when the choice has no local path; the result is then the same as a
                       // cancelled dialog.
                       if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         choice = std::string(path);
                         g_free(path);
                       }
                     }
                     g_object_unref(d);
                     // Comes last because the request thread may go on, and its waiter end, as
                     // soon as this is called.
                     w->finish(std::move(choice));
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// The three functions share one pattern: post a task to the main thread, then block until it calls
// finish(). They must not be called on the main thread, since the wait would stop the very loop
// that has to run the task.
Shell gtk_shell() {
  Shell shell;
  shell.choose = [](const DialogRequest& request) -> Choice {
    Waiter<Choice> waiter;
    // Capturing by reference works because wait() keeps this frame, and the caller's request,
    // alive until the dialog has answered.
    post_to_main([&request, &waiter] { show_chooser(request, &waiter); });
    return waiter.wait();
  };
  shell.confirm_overwrite = [](const std::string& path) {
    Waiter<bool> waiter;
    post_to_main([&path, &waiter] {
      // GTK shows UTF-8 only, while a path may hold other bytes; the display name is converted for
      // showing and is not used to reach the file.
      char* name = g_filename_display_basename(path.c_str());
      GtkWidget* dialog = gtk_message_dialog_new(
          main_gtk_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
          "A file named \u201C%s\u201D already exists. Do you want to replace it?", name);
      g_free(name);
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                             GTK_RESPONSE_ACCEPT, nullptr);
      gtk_window_set_title(GTK_WINDOW(dialog), "Replace file");
      // Runs a nested main loop until answered, so other main-thread work goes on meanwhile.
      // Closing the dialog without a button gives another response and so counts as "do not
      // replace".
      const bool replace = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
      gtk_widget_destroy(dialog);
      waiter.finish(replace);
    });
    return waiter.wait();
  };
  shell.open_uri = [](const std::string& uri) {
    Waiter<bool> waiter;
    post_to_main([&uri, &waiter] {
      // The system's handler for the scheme; never a shell command line.
      GError* error = nullptr;
      // False when the launch fails, for example when no program is registered for the scheme; the
      // error's details are dropped.
      const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
      if (error) g_error_free(error);
      waiter.finish(opened);
    });
    return waiter.wait();
  };
  return shell;
}

}  // namespace desktop::platform
