#pragma once
// Where the three-way service keeps files: the folder of saved three-way
// solves (beside or inside the folder of saved preflop solves, by the preflop
// service's rules), and the engine process's own private folder for the
// scratch and baseline files.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "host/saved_folder.h"

namespace engine {

// The folder rules and the name rule are the preflop service's; these are
// the three-way service's names for them.
inline std::string preflop_folder() { return saved_folder::folder(); }
using saved_folder::three_way_folder;
using saved_folder::three_way_folder_of;
// The name rule; none when nothing is left.
std::optional<std::string> clean_name(std::string_view name);

// A file name's extension: the text after its last dot, none when the only
// dot is the first character.
std::optional<std::string_view> extension_of(std::string_view file_name);

// Text of a path for an answer: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::string& path);

// One private folder per engine process, made with mkdtemp (mode 0700)
// under $TMPDIR (else the system's temporary folder) on first use and
// removed with its files when the process ends normally. Building the
// service's state (at the engine's start) sweeps the folders of engine
// processes that are no longer alive, which SIGKILL left behind. The folder
// also holds the notes of the part files this engine's saves are writing
// (platform::note_part_file), so that sweep also removes what a killed
// save left in any other folder.
class TempFolder {
 public:
  TempFolder();
  TempFolder(TempFolder&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  ~TempFolder();

  // The folder, made now if needed.
  plo::Result<std::string> path();
  // "<folder>/<prefix><process id>.qv3w".
  plo::Result<std::string> file(std::string_view prefix);

 private:
  std::string path_;
};

// Removes the private folders (and their files) of engine processes that
// have ended, under `parent`, after sweeping the folders their notes of part
// files lead to.
void sweep_temp_folders(const std::string& parent);
std::string temp_parent();

}  // namespace engine
