#pragma once
// The JSON record of a node view: its facts as one compact object, keys in
// the page's order. The node view of operation 9 and the meta of the run-out
// report both carry it.

#include <string>

#include "core/solver/reports/view.h"

namespace engine::sessions {

// {"kind", "player", "street", "board", "pot", "commit", "streetCommit",
// "stack", "nuts", "locked", "aim", "aimable", "profiled", "aimBase",
// "actions", "dealable"}; numbers in their shortest form, NaN and the
// infinities as null.
std::string view_json(const plo::NodeView& view);

}  // namespace engine::sessions
