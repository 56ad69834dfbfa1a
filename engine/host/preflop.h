#pragma once
// The preflop endpoint's service (operations 40 to 58): the process's current
// preflop solve, the solving time credited to it, and the queries on it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/result.h"
#include "host/answer.h"
#include "host/pool.h"
#include "preflop/multi/config.h"
#include "preflop/multi/solver.h"
#include "preflop/sampled/solver.h"

namespace engine {

struct Preflop {
  // At most one of the two solves is present.
  std::unique_ptr<plo::preflop::SampledSolver> heads_up;
  std::unique_ptr<plo::preflop::multi::MultiSolver> multi;
  double seconds = 0.0;

  // Takes operations 40 to 58; declines everything else.
  static Handled handle(Preflop& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool);

  // The status record, or "No preflop solve is set up.".
  plo::Result<std::string> status() const;
};

// The readers of a spot payload; every failure carries the same prefix.
// `players` reads the `Seats` record: the player count, 2 when absent.
plo::Result<std::uint8_t> players(std::span<const std::uint8_t> payload);
plo::Result<plo::preflop::SampledConfig> config(std::span<const std::uint8_t> payload);
plo::Result<plo::preflop::multi::MultiConfig> multi_config(std::span<const std::uint8_t> payload);

}  // namespace engine
