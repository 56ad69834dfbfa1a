#pragma once
// The random draw of the heads-up game's sampled deals and of the preflop
// model's boards and equity samples: SplitMix64, small, fast and the same on
// every machine, so a seed gives the same deals everywhere.

#include <cstdint>

namespace plo {

// Advances `state` and returns the next output.
inline std::uint64_t splitmix_next(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace plo
