#pragma once
// Part files: a file is written beside its target under another name and
// renamed over it only when whole, so the target is always either its old or
// its whole new self. A writer killed part-way leaves its part file behind;
// the next writer in that folder removes it. Which files may be removed must
// be provable, because the folder may be any folder the user picked, holding
// other programs' files:
//
// - the name is "<target name>.<nonce><tag>.part": 8 random hex digits, then
//   8 hex digits of a keyed checksum of everything before them, so another
//   program's name of the same shape passes only by a 1 in 2^32 chance;
// - the writer holds an advisory lock (flock) on the file from its creation
//   through its rename, and the system drops it when the writer dies.
//
// A sweep removes a file only when both say it is a part file nobody writes.
// The engine's saves and the desktop program's both use this rule, so either
// removes what the other left.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::platform {

// ".<16 hex digits>.part"
inline constexpr std::size_t kPartSuffixBytes = 22;

// The part file name for the target file name `target_name` (no folder) from
// a random `draw`. A target name too long for the suffix is cut so that the
// part file's name still fits the system's limit.
std::string part_file_name(std::string_view target_name, std::uint64_t draw);

// Whether `name` is one that part_file_name makes, for any target.
bool is_part_file_name(std::string_view name);

// A part file open for writing and locked, or the errno value that stopped it.
struct PartFile {
  int fd = -1;  // owned by the caller; closing it drops the lock
  std::string name;
  int error = 0;
};

// Sweeps the open folder `folder_fd` (sweep_part_files), then creates a new
// part file for `target_name` there: exclusively, never through a link,
// write-only, close-on-exec, with `mode` before the umask, locked before it is
// handed out. A sweep elsewhere that removed the new file before it was
// locked makes this try another name.
PartFile create_part_file(int folder_fd, std::string_view target_name, mode_t mode);

// Removes the part files in the open folder `folder_fd` whose name passes
// is_part_file_name, that this user owns and whose lock nobody holds; the
// number removed. Anything that cannot be listed, opened or locked is left
// alone, and so is another user's file in a folder both may write.
std::size_t sweep_part_files(int folder_fd);

// Notes of part files being written. A writer killed part-way cannot remove
// its part file, and in a folder no later save writes to nothing else would.
// So a process may note each part file it writes in a folder of its own
// (`notes`, one only this user may enter): a symbolic link named as a part
// file (part_file_name) of the same target, leading to the folder it lies in
// as the system opened it, made in one system call before the part file is.
// Whoever finds the notes of a process that is gone sweeps the folders they
// lead to.

// Notes, as `part_name` in `notes`, a part file about to be made in the open
// folder `folder_fd`; false when the note could not be made (the part file
// then waits for the next save in its folder).
bool note_part_file(const std::string& notes, int folder_fd, std::string_view part_name);
// Drops that note, once its part file is renamed or removed.
void forget_part_file(const std::string& notes, std::string_view part_name);
// Sweeps (sweep_part_files) every folder a note in `notes` leads to and
// removes the notes; the number of part files removed. Only notes of this
// user, named as part files, are followed, and only to a folder.
std::size_t sweep_noted_part_files(const std::string& notes);

}  // namespace engine::platform
