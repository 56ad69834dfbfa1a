// Payloads of the preflop endpoint: the first byte picks what reads the rest —
// the spot readers, or the line requests of the decision, line and reach
// queries against one small heads-up solve and one small three-player solve.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/pool.h"
#include "host/preflop.h"

namespace {

struct Fixture {
  std::unique_ptr<engine::SolverPool> pool;
  engine::Preflop state;
};

Fixture* made_with(std::string_view spot) {
  auto* made = new Fixture;
  auto pool = engine::SolverPool::build(1);
  if (!pool) __builtin_trap();
  made->pool = std::move(pool).value();
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(spot.data()), spot.size());
  auto created = engine::Preflop::handle(made->state, 41, bytes, *made->pool);
  if (!created || created->code != 0) __builtin_trap();
  engine::Preflop::handle(made->state, 42, std::vector<std::uint8_t>{0, 0, 0, 0}, *made->pool);
  return made;
}

Fixture& fixture(bool three) {
  static Fixture* heads_up = made_with(
      R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,)"
      R"("postflop":{"maxRaises":1,"grain":"coarse"}})");
  static Fixture* multi = made_with(
      R"({"players":3,"stack":1000,"raises":[100],"maxRaises":1,"boards":2,"deals":10,)"
      R"("postflop":{"enabled":false}})");
  return three ? *multi : *heads_up;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> payload(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {
      (void)engine::players(payload);
      (void)engine::config(payload);
      (void)engine::multi_config(payload);
      break;
    }
    default: {
      static constexpr std::uint32_t kOps[] = {44, 54, 57};
      const int pick = data[0] % 7 - 1;
      Fixture& f = fixture(pick >= 3);
      auto answer = engine::Preflop::handle(f.state, kOps[pick % 3], payload, *f.pool);
      if (!answer) __builtin_trap();
      break;
    }
  }
  return 0;
}
