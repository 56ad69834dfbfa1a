#pragma once
// Fuzz input as a file: the readers take paths and descriptors, so the bytes
// go to an anonymous in-memory file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "preflop/saved/file_io.h"

namespace plo::preflop::saved::fuzzing {

// The small solves the loading targets open: what one iteration may deal,
// and the memory a loaded solve may take.
inline constexpr std::uint64_t kMaxDealsPerIteration = 256;
inline constexpr std::uint64_t kBudgetBytes = std::uint64_t{96} << 20;

struct MemFile {
  Fd fd;
  std::string path;  // /proc/self/fd/N: opens the same bytes again
};

inline MemFile mem_file(const std::uint8_t* data, std::size_t size) {
  MemFile f{Fd(::memfd_create("qvpf-fuzz", MFD_CLOEXEC)), {}};
  PLO_CHECK(f.fd.get() >= 0);
  PLO_CHECK(write_all(f.fd.get(), std::span(data, size)).ok());
  PLO_CHECK(::lseek(f.fd.get(), 0, SEEK_SET) == 0);
  f.path = "/proc/self/fd/" + std::to_string(f.fd.get());
  return f;
}

}  // namespace plo::preflop::saved::fuzzing
