#pragma once
// The top of a solve's iteration count. Every solver counts its iterations
// in 32 bits and a saved solve must still have room to count on (its readers
// refuse a count of 2^32 - 1), so a slice never makes an iteration beyond
// this count: it would otherwise wrap to 0, and the weights, marks and
// settling figures that follow the count with it.

#include <cstdint>
#include <string_view>

namespace plo {

inline constexpr std::uint32_t kMostIterations = 4'294'967'294u;

inline constexpr std::string_view kNoMoreIterations =
    "This solve has made 4,294,967,294 iterations, the most a solve can count, so it cannot be solved further.";

}  // namespace plo
