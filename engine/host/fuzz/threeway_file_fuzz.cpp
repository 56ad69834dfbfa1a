// Bytes of a saved three-way solve, opened as the service opens a file: the
// block at offset 0 of a file holding the input. Every refusal must be a
// sentence; nothing may read past what the file holds or allocate for a
// count the file cannot back.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "preflop/saved/three_way.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/threeway-file-fuzz-" + std::to_string(::getpid()) + ".qv3w";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A forged configuration may ask for gigabytes; refuse above 64 MB as a
  // small machine would.
  plo::preflop::saved::LoadOptions options;
  options.available_bytes = std::uint64_t{64} << 20;
  auto loaded = plo::preflop::saved::load_three_way_at(path, 0, options);
  if (!loaded && loaded.error().empty()) __builtin_trap();
  ::unlink(path.c_str());
  return 0;
}
