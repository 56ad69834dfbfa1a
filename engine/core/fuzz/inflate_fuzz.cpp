// Raw DEFLATE from a file: any bytes must give bytes or a sentence, within the
// budget, without reserving what the capacity hint merely claims.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/solver/monker_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks a hint, from none to absurd, so that the clamp is exercised.
  if (size == 0) return 0;
  const std::uint64_t hint = data[0] < 128 ? data[0] : std::uint64_t{1} << (data[0] - 128) % 64;
  (void)plo::monker::inflate(std::span(data + 1, size - 1), hint, 64u << 20);
  return 0;
}
