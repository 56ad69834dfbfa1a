// `read_warm` with any saved precision, counts and effort into a table of
// any storage: the first 12 bytes choose them, the rest is the saved table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memfd.h"
#include "preflop/saved/warm.h"

using namespace plo::preflop;
using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const auto saved = static_cast<Precision>(data[0] & 3);
  const int fresh = data[1] % 4;
  std::uint16_t entries, split;
  std::uint32_t effort;
  std::memcpy(&entries, data + 2, 2);
  std::memcpy(&split, data + 4, 2);
  std::memcpy(&effort, data + 6, 4);
  entries %= 20000;
  split = static_cast<std::uint16_t>(std::min<unsigned>(split, entries));
  Shared table = fresh == 3 ? Shared::compact(entries, split, static_cast<float>(data[10]))
                            : Shared::make(entries, fresh == 0 ? 4 : 2);
  fuzzing::MemFile f = fuzzing::mem_file(data + 12, size - 12);
  plo::Result<Reader> r = Reader::over(f.fd.get());
  if (!r) return 0;
  (void)read_warm(*r, table, saved, entries, split, effort);
  return 0;
}
