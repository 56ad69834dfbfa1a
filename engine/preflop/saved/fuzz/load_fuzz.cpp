// Whole heads-up files, opened into the real solver as the service opens
// them, and iterated once when accepted: any bytes give a solve that can go
// on solving, or a sentence, never a crash or a huge allocation. Only small
// solves are opened, so an input costs milliseconds (the seeds are small
// real solves).
#include <tbb/task_arena.h>

#include <cstddef>
#include <cstdint>

#include "memfd.h"
#include "preflop/saved/sampled_file.h"

using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemFile f = fuzzing::mem_file(data, size);
  {
    // What one iteration costs is the header's boards times its deals.
    plo::Result<OpenFile> open = open_reader(f.path);
    if (!open) return 0;
    plo::Result<Header> h = read_header(open->reader);
    if (!h || std::uint64_t{h->config.boards} * h->config.deals > fuzzing::kMaxDealsPerIteration) return 0;
  }
  plo::Result<LoadedSampled> loaded = load_sampled(f.path, LoadOptions{fuzzing::kBudgetBytes, {}, {}});
  if (!loaded) return 0;
  tbb::task_arena one(1);
  one.execute([&] { loaded->solver->iterate(); });
  return 0;
}
