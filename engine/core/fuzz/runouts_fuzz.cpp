// A run-out report path from a payload: any signed 32-bit steps must give a
// report or a sentence, never a crash, on a small solved turn game.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/solver/game.h"
#include "core/spot_config.h"

namespace {

plo::Game& game() {
  static const std::unique_ptr<plo::Game> g = [] {
    auto config = plo::read_spot_config(
        R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"maxRaises":1,)"
        R"("ranges":["QdTs3h4h AhQc8d8s","KdKs8c8h 9c9d6s5s"],)"
        R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]]})");
    auto made = plo::Game::create(config.value());
    std::unique_ptr<plo::Game> out = std::move(made).value();
    for (int i = 0; i < 3; ++i) out->iterate();
    return out;
  }();
  return *g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<plo::PathStep> path;
  for (std::size_t i = 0; i + 4 <= size && path.size() < 16; i += 4) {
    std::int32_t step;
    std::memcpy(&step, data + i, 4);
    path.push_back(plo::PathStep::from_signed(step));
  }
  (void)game().runouts(path);
  return 0;
}
