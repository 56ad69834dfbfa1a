// Flop table bytes: any file must load or give a reading error, and every
// lookup into a loaded table must stay inside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "preflop/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plo::Result<plo::preflop::FlopTable> table = plo::preflop::FlopTable::parse(std::span<const uint8_t>(data, size));
  if (!table) return 0;
  (void)table->complete();
  for (const plo::preflop::Flop& f : table->flops) {
    if (f[0] >= 52 || f[1] >= 52 || f[2] >= 52 || f[0] == f[1] || f[0] == f[2] || f[1] == f[2]) continue;
    if (!table->has(f.data())) continue;
    plo::Card hand[4];
    int n = 0;
    for (plo::Card c = 0; c < 52 && n < 4; ++c)
      if (c != f[0] && c != f[1] && c != f[2]) hand[n++] = c;
    (void)table->get(f.data(), hand);
  }
  return 0;
}
