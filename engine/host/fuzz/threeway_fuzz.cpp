// Payloads of the three-way queries, locks, unlocks and profiles on one live
// solve of a small spot: the first byte picks the operation, the rest is its
// payload. Locks and profiles pile up from input to input as in a long
// session; the node and seat queries read them back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/pool.h"
#include "host/threeway.h"

namespace {

struct Live {
  std::unique_ptr<engine::SolverPool> pool;
  engine::ThreeWay state;
};

Live& live() {
  static Live* l = [] {
    auto* made = new Live;
    auto pool = engine::SolverPool::build(1);
    if (!pool) __builtin_trap();
    made->pool = std::move(*pool);
    constexpr std::string_view spot =
        R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":300,"batches":2,"walks":64,)"
        R"("ranges":["AhAd7s6s AsKs7h6h","KcQsJdTh","9h8h7c5c QhQd3s3h"]})";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(spot.data()), spot.size());
    auto a = engine::ThreeWay::handle(made->state, 71, bytes, *made->pool);
    if (!a || a->code != 0) __builtin_trap();
    const std::uint8_t zero[4] = {};
    (void)engine::ThreeWay::handle(made->state, 72, zero, *made->pool);
    return made;
  }();
  return *l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Timed operations get no fuzzed budget (it would only make the run slow): an
  // equity step (104) always takes the smallest, one run-out.
  constexpr std::uint32_t kOps[] = {73, 74, 75, 82, 83, 87, 88, 89, 92, 95, 102, 103, 104, 105};
  const std::uint32_t op = kOps[data[0] % std::size(kOps)];
  Live& l = live();
  const std::uint8_t zero[4] = {};
  const auto payload = op == 104 ? std::span<const std::uint8_t>(zero) : std::span<const std::uint8_t>(data + 1, size - 1);
  (void)engine::ThreeWay::handle(l.state, op, payload, *l.pool);
  return 0;
}
