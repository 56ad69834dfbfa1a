#pragma once
// The three-way endpoint's service (operations 70 to 102).

#include <cstdint>
#include <span>

#include "host/answer.h"
#include "host/pool.h"

namespace engine {

struct ThreeWay {
  // Takes operations 70 to 102; declines everything else.
  static Handled handle(ThreeWay& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool);
};

}  // namespace engine
