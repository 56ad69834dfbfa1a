#pragma once
// Opening a file that a reader was named: without waiting, and only when it
// is a regular file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::platform {

// An open descriptor owned by the caller (`fd` >= 0) with the file's size, or
// why there is none: `error` (an errno value) when the file could not be
// opened or examined, `not_regular` when it is a FIFO, a device, a folder or
// anything else that is not a regular file.
struct RegularFile {
  int fd = -1;
  std::uint64_t size = 0;
  int error = 0;
  bool not_regular = false;
};

// The open does not wait (O_NONBLOCK: a FIFO without a writer would hold the
// reader for ever, and one with a slow writer for as long as it likes), and
// the kind is checked on the open file, so a name swapped after a check
// cannot slip a device or a FIFO in.
RegularFile open_regular(const char* path);

// What one read or write on a descriptor moved: `bytes`, or the errno value
// that stopped it in `error`. A read of 0 bytes without an error is the end
// of input.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

// One read(2) or write(2) of up to `bytes`, begun again when a signal
// interrupts it before anything moved.
Transfer read_some(int fd, void* out, std::size_t bytes);
Transfer write_some(int fd, const void* data, std::size_t bytes);

// Whether files can be created at `path`: creates it (never through a link,
// refusing one already there) and removes it at once; a regular file left
// there by an earlier try is removed first. 0, or the errno value that
// stopped it.
int try_creating_file(const char* path);

// The names in the folder at `path` ("." and ".." left out); empty when it
// cannot be read.
std::vector<std::string> folder_names(const char* path);

// This user's home folder from the password database; empty when it has none.
std::string password_home();

}  // namespace engine::platform
