#pragma once
// Where the desktop program's saves are under way, so that a start after a
// kill -9 removes the part files they left even in a folder no later save
// writes to. Each part file the program creates is noted while it lives as a
// link "<data folder>/unfinished-saves/<part file name>" to its folder: made
// in one system call and read by the system alone, so there are no bytes of
// ours to read back. The sweep at start removes only what the part file rule
// proves ours and nobody holds (engine/platform/part_files.h); a noted folder
// can lead nowhere else.

#include <cstddef>
#include <string>

#include "bridge/grants.h"

namespace desktop {

// Notes the part file `part` in the open folder `folder` (best effort: a
// note that cannot be made only leaves the part file to the next save in
// that folder).
void note_part(const Grants& grants, int folder, const std::string& part);

// Drops the note of a part file that was renamed or removed.
void forget_part(const Grants& grants, const std::string& part);

// At start: sweeps every noted folder, and drops the notes whose part file
// is gone; a part file another running copy of the program still writes
// keeps its note. The number of notes dropped.
std::size_t sweep_noted_parts(const Grants& grants);

}  // namespace desktop
