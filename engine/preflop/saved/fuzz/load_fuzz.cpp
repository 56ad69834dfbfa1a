// Whole heads-up files, opened as the service opens them, into a stand-in
// solver: any bytes give a solve or a sentence, never a crash or a huge
// allocation.
#include <cstddef>
#include <cstdint>

#include "../tests/fake_solve.h"
#include "memfd.h"

using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemFile f = fuzzing::mem_file(data, size);
  std::unique_ptr<testing::FakeHeadsUp> solver;
  (void)load(f.path, testing::heads_up_ops(solver), LoadOptions{std::uint64_t{64} << 20});
  return 0;
}
