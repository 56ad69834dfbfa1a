#include "host/threeway.h"

namespace engine {

// The three-way solver is not part of this engine yet: its operations are
// declined and so reach the session lookup, which refuses them.
Handled ThreeWay::handle(ThreeWay&, std::uint32_t, std::span<const std::uint8_t>, SolverPool&) {
  return std::nullopt;
}

}  // namespace engine
