#pragma once
// What the host services ask of the desktop around them: the system's file
// dialogs, an overwrite question and the user's browser. The window provides
// the real ones (shell_gtk.cpp); tests script them. No GUI code here.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop::platform {

enum class DialogKind { folder, save, open };

struct DialogRequest {
  DialogKind kind = DialogKind::open;
  std::string title;
  std::string start_folder;    // empty or missing: the user's documents folder
  std::string suggested_name;  // save dialogs only
  std::string filter_name;     // empty: no filter
  std::vector<std::string> extensions;  // without dots, matched in either case
};

struct Shell {
  // The chosen path (bytes as the file system has them); none when the user
  // cancelled or the dialog failed. Blocks the calling thread until then.
  std::function<std::optional<std::string>(const DialogRequest&)> choose;
  // Asks whether an existing file may be replaced.
  std::function<bool(const std::string& path)> confirm_overwrite;
  // Opens a web or mail address in the user's program for it.
  std::function<bool(const std::string& uri)> open_uri;
};

// A shell whose dialogs answer from `answers`, one per dialog in order, an
// empty line meaning "cancelled"; when the list runs out, dialogs are
// cancelled. Overwrites are confirmed; addresses are not opened but appended
// to `opened` when it is given. For unattended tests only.
Shell scripted_shell(std::vector<std::string> answers, std::vector<std::string>* opened = nullptr);

// Reads a scripted answer list: one path a line.
std::vector<std::string> read_answer_list(const std::string& text);

}  // namespace desktop::platform
