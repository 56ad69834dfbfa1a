// Spots sent to the creates: the first byte picks preflop create (41),
// three-way create (71) or three-way create followed by the start of a
// measurement (99); the rest is the spot. The memory the process may use is
// capped small inside the process, so every create either answers a sentence
// or builds a solve that fits the cap: a create that allocated before
// comparing its figure with the cap would show as a solve larger than the cap,
// or as an allocation past libFuzzer's limit.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/memory_budget.h"
#include "host/pool.h"
#include "host/preflop.h"
#include "host/threeway.h"

namespace {

// Small enough that ordinary spots are refused, large enough that small ones
// are built and the code past the check is reached too.
constexpr std::uint64_t kCap = std::uint64_t{96} << 20;

struct Live {
  std::unique_ptr<engine::SolverPool> pool;
  engine::Preflop preflop;
  engine::ThreeWay three_way;
};

Live& live() {
  static Live* l = [] {
    engine::cap_available_memory(kCap);
    auto* made = new Live;
    auto pool = engine::SolverPool::build(1);
    if (!pool) __builtin_trap();
    made->pool = std::move(*pool);
    return made;
  }();
  return *l;
}

// A refusal is a sentence; anything else is a solve within the cap.
void check(const engine::Handled& answer) {
  if (!answer) __builtin_trap();
  if (answer->code == -1 && answer->bytes.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Live& l = live();
  const std::span<const std::uint8_t> spot(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const engine::Handled answer = engine::Preflop::handle(l.preflop, 41, spot, *l.pool);
      check(answer);
      if (l.preflop.heads_up && l.preflop.heads_up->memory_bytes() > kCap) __builtin_trap();
      if (l.preflop.multi && l.preflop.multi->memory_bytes() > kCap) __builtin_trap();
      // Nothing is kept between inputs.
      (void)engine::Preflop::handle(l.preflop, 47, {}, *l.pool);
      break;
    }
    default: {
      const engine::Handled answer = engine::ThreeWay::handle(l.three_way, 71, spot, *l.pool);
      check(answer);
      if (l.three_way.main && l.three_way.main->memory_bytes() > kCap) __builtin_trap();
      if (data[0] % 3 == 2 && l.three_way.main) check(engine::ThreeWay::handle(l.three_way, 99, {}, *l.pool));
      l.three_way.measurement.reset();
      l.three_way.main.reset();
      break;
    }
  }
  return 0;
}
