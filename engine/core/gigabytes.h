#pragma once
// Memory figures in sentences: gigabytes (10^9 bytes) with one decimal, or
// as many more as it takes to tell two figures apart, so a refusal never
// reads "needs about 0.4 GB, more than the 0.4 GB available".

#include <cstdint>
#include <string>

namespace plo {

struct GigabytePair {
  std::string needed;
  std::string available;
};

// Both figures with the same number of decimals: one, or the fewest (up to
// nine, whole bytes) at which they differ when the bytes do.
GigabytePair gigabytes_apart(std::uint64_t needed_bytes, std::uint64_t available_bytes);

}  // namespace plo
