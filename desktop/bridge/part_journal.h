#pragma once
// Where the desktop program's saves are under way, so that a start after a
// kill -9 removes the part files they left even in a folder no later save
// writes to. Each part file the program creates is noted while it lives as a
// link "<data folder>/unfinished-saves/<part file name>" to its folder: made
// in one system call and read by the system alone, so there are no bytes of
// ours to read back. The sweep at start removes only what the part file rule
// proves ours and nobody holds (engine/platform/part_files.h); a noted folder
// can lead nowhere else.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/grants.h"

namespace desktop {

// Notes the part file `part` in the open folder `folder` (best effort: a
// note that cannot be made only leaves the part file to the next save in
// that folder). Counted as underway until forget_part, whether or not the
// note could be made. False once a close has begun (finish_parts): nothing is
// noted, and the caller removes the part file and gives the save up.
inline constexpr char kClosing[] = "Quorvanta is closing, so this file was not saved.";
[[nodiscard]] bool note_part(const Grants& grants, int folder, const std::string& part);

// Drops the note of a part file that was renamed or removed.
void forget_part(const Grants& grants, const std::string& part);

// At a close: waits until no save of this program has a part file on disk
// (each removes its own once its engine is gone or its sequence is given
// up), or `bound` has passed; then removes those still there itself, with
// their notes (a save's thread may be stuck on a slow disk). An engine's part
// file goes only once nobody holds it. Whether none is left.
bool finish_parts(std::chrono::milliseconds bound);

// A close is one-way for the program; a test process that closes a bridge and
// then goes on to test others takes saves again through this.
void reopen_parts_after_close();

// An engine's save to a granted path (operation 96) writes a part file of
// the engine's own, whose name the bridge never learns. While the request
// runs, the folder is noted under a part file name of the bridge's own for
// the same target; when it is over (answered, or the engine ended) the
// folder is swept, which removes the engine's part file unless a live writer
// holds it, and the note, whose own name never exists, goes. A kill of this
// program meanwhile leaves the note to the sweep at the next start.
class EngineSaveNote {
 public:
  // `target`: the save's path (engine_save_target), none for other requests.
  EngineSaveNote(Grants& grants, std::optional<std::string_view> target);
  ~EngineSaveNote();
  EngineSaveNote(const EngineSaveNote&) = delete;
  EngineSaveNote& operator=(const EngineSaveNote&) = delete;

  const std::string& name() const { return part_; }

 private:
  Grants& grants_;
  std::string part_;  // empty: nothing noted
};

// At start: sweeps every noted folder, and drops the notes whose part file
// is gone; a part file another running copy of the program still writes
// keeps its note. The number of notes dropped.
std::size_t sweep_noted_parts(const Grants& grants);

}  // namespace desktop
