// Bytes of a saved three-way solve, opened as the service opens a file: the
// block at offset 0 of a file holding the input, and one iteration of the
// rebuilt solve when it opens. Every refusal must be a sentence; nothing may
// read past what the file holds or allocate for a count the file cannot
// back, and what opens must go on solving.
//
// Only small solves are opened (a few walks per iteration, 64 MB), and the
// seeds are small files, so an input costs milliseconds: building the solve
// for a flop seen before reuses its run-outs.
#include <fcntl.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "preflop/saved/three_way.h"

namespace saved = plo::preflop::saved;

namespace {

constexpr std::uint64_t kMaxWalksPerIteration = 256;

}  // namespace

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
  {
    // What one iteration costs is the header's batches times its walks.
    plo::Result<saved::OpenFile> open = saved::open_reader(path);
    if (!open) return 0;
    plo::Result<saved::ThreeWayHeader> h = saved::read_three_way_header(open->reader);
    if (h && std::uint64_t{h->config.batches} * h->config.walks > kMaxWalksPerIteration) return 0;
  }
  // A forged configuration may ask for gigabytes; refuse above 64 MB as a
  // small machine would.
  saved::LoadOptions options;
  options.available_bytes = std::uint64_t{64} << 20;
  auto loaded = saved::load_three_way_at(path, 0, options);
  if (!loaded && loaded.error().empty()) __builtin_trap();
  if (loaded) {
    tbb::task_arena one(1);
    one.execute([&] { loaded->solver->iterate(); });
  }
  ::unlink(path.c_str());
  return 0;
}
