// The values and action values sections with any counts: the first 8 bytes
// choose the header's counts, the rest is the file.
#include <cstddef>
#include <cstdint>

#include "memfd.h"
#include "preflop/saved/sections.h"

using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Counts near the stand-in's sizes (7 pairs, 25 codes), or absent.
  const std::optional<std::uint64_t> values =
      data[0] == 0xFF ? std::nullopt : std::optional<std::uint64_t>(data[0] % 16);
  const std::optional<std::uint64_t> action_values =
      data[1] == 0xFF ? std::nullopt : std::optional<std::uint64_t>(data[1] % 64);
  fuzzing::MemFile f = fuzzing::mem_file(data + 2, size - 2);
  plo::Result<Reader> r = Reader::over(f.fd.get());
  if (!r) return 0;
  plo::preflop::ValueCells pairs(7);
  const std::uint8_t actions[] = {2, 3};
  plo::preflop::ActionValues codes(actions, 5, 10000, 100, 2);
  (void)read_both_values(*r, values, action_values, pairs, codes);
  return 0;
}
