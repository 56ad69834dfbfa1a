#pragma once
// Warm starts: a solve that has not run yet takes over the regrets of a saved
// solve of the same layout, scaled down to the weight of at most 300
// iterations and converted to its own storage on the way.

#include <cstdint>
#include <string>

#include "core/result.h"
#include "preflop/saved/file_io.h"
#include "preflop/saved/header.h"
#include "preflop/saved/solve_file.h"

namespace plo::preflop::saved {

inline constexpr const char* kOtherLayout =
    "That solve has another tree or other grades, so this spot cannot start from it.";
inline constexpr std::uint32_t kWarmKept = 300;

// The saved effort: iteration + warm, saturating at 2^32 - 1.
std::uint32_t saved_effort(std::uint32_t iteration, std::uint32_t warm);

struct WarmWeight {
  std::uint32_t kept = 0;  // m = min(e, 300)
  float weight = 1;        // (m(m+1)/2) / (e(e+1)/2), in double, then f32
};
WarmWeight warm_weight(std::uint32_t effort);

// Streams a saved regret table (the reader at its first byte) into `table`,
// which must hold `entries` entries, scaled by the weight of `effort`; `split`
// is the saved "sumEntries" for a compact table. Answers m.
Result<std::uint32_t> read_warm(Reader& r, Shared& table, Precision saved, std::uint64_t entries,
                                std::uint64_t split, std::uint32_t effort);

// Reads the header, refuses another layout, skips the marks and warms the
// solver's regret table; sets its warm count to m and answers m.
Result<std::uint32_t> warm_sampled(const HeadsUpParts& solver, const std::string& path,
                                   ShapeOf<SampledConfig> shape_of);
Result<std::uint32_t> warm_multi(const MultiParts& solver, const std::string& path,
                                 ShapeOf<multi::MultiConfig> shape_of);

}  // namespace plo::preflop::saved
