// Raw DEFLATE from a file: any bytes must give bytes or a sentence, within the
// budget, without reserving what the capacity hint merely claims; and the
// table-driven decoder must answer exactly as the bitwise reference does.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/fatal.h"
#include "core/formats/monker/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks a hint, from none to absurd, so that the clamp is exercised.
  if (size == 0) return 0;
  const std::uint64_t hint = data[0] < 128 ? data[0] : std::uint64_t{1} << (data[0] - 128) % 64;
  const auto stream = std::span(data + 1, size - 1);
  constexpr std::uint64_t kBudget = 64u << 20;
  const auto fast = plo::monker::inflate(stream, hint, kBudget);
  const auto reference = plo::monker::inflate_reference(stream, hint, kBudget);
  PLO_CHECK(fast.ok() == reference.ok());
  if (fast.ok()) {
    PLO_CHECK(*fast == *reference);
  } else {
    PLO_CHECK(fast.error() == reference.error());
  }
  return 0;
}
