#pragma once
// Opening a file that a reader was named: without waiting, and only when it
// is a regular file.

#include <cstdint>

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

}  // namespace engine::platform
