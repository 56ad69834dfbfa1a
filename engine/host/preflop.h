#pragma once
// The preflop endpoint's service (operations 40 to 58).

#include <cstdint>
#include <span>

#include "host/answer.h"
#include "host/pool.h"

namespace engine {

struct Preflop {
  // Takes operations 40 to 58; declines everything else.
  static Handled handle(Preflop& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool);
};

}  // namespace engine
