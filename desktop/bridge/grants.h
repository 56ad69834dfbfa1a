#pragma once
// Which paths the page may use: those a host dialog returned in this run
// (and, for writing, their part files) and those below the app's data
// folder. Everything else is refused with kNotChosen, so a page that went
// wrong cannot read or replace the user's other files. Engine operations
// that take a path use the same check.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "result.h"

namespace desktop {

inline constexpr std::string_view kNotChosen = "That file was not chosen here.";

struct Grants {
  std::mutex lock;
  std::set<std::string, std::less<>> files;    // from the open and save dialogs
  std::set<std::string, std::less<>> folders;  // from the folder dialog
  // The app's data folder ($XDG_DATA_HOME/quorvanta); empty: none.
  std::string data_folder;
};

void grant_file(Grants& grants, const std::string& path);
void grant_folder(Grants& grants, const std::string& path);

// An open folder and a name in it, where a granted path lies.
struct Place {
  int folder = -1;  // owned: closed by the destructor
  std::string name;
  // The last component must not be a link (paths found below the data
  // folder, and part files).
  bool no_follow = false;

  Place() = default;
  Place(Place&& other) noexcept;
  Place& operator=(Place&&) = delete;
  ~Place();
};

// The place of a file path the page may use, or kNotChosen, or the system's
// error text when its folder cannot be opened.
Result<Place> granted_file(Grants& grants, std::string_view path);

// Whether the engine may be handed a granted file path to read. The engine
// follows a link where the bridge's own reads do not, so below the data
// folder a link must lead to a file that lies below it too; a dangling one is
// refused (the engine's error would tell what lies outside).
bool engine_may_read(Grants& grants, std::string_view path);

// Whether a folder path may be used (chosen in the folder dialog, or the
// data folder or below it).
bool folder_granted(Grants& grants, std::string_view path);

// "<strerror> (os error N)".
std::string os_error_text(int error);

}  // namespace desktop
