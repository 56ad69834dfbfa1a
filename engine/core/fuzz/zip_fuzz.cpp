// A save's ZIP container: any bytes must give an entry map or a sentence,
// and never more decoded bytes than the budget.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/fatal.h"
#include "core/formats/monker/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::uint64_t kBudget = 64u << 20;
  const auto map = plo::monker::entries(std::span(data, size), kBudget);
  if (map) {
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : *map) total += bytes.size();
    PLO_CHECK(total <= kBudget);
    (void)plo::monker::entry(*map, "tree");
  }
  return 0;
}
