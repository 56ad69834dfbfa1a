#include "host/preflop.h"

namespace engine {

// The preflop solvers are not part of this engine yet: their operations are
// declined and so reach the session lookup, which refuses them.
Handled Preflop::handle(Preflop&, std::uint32_t, std::span<const std::uint8_t>, SolverPool&) {
  return std::nullopt;
}

}  // namespace engine
