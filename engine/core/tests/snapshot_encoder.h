#pragma once
// Test-only writer of the older saved-solve layouts (versions 1 to 7), for
// the tests that read them back and for the fuzz target's seeds.

#include <cstdint>
#include <vector>

#include "core/solver/game.h"

namespace plo::testing {

// The game's snapshot as version `version` wrote it: fields that version
// lacks are left out, and before version 4 the running sums are kept
// divided by the squared iteration count.
std::vector<std::uint8_t> encode_version(const Game& game, std::uint32_t version, bool compact);

}  // namespace plo::testing
