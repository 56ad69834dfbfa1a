// Any bytes restored into two small games: a refusal must leave the game's
// snapshot exactly as it was, and a restored game must save and restore to
// the same bytes again.
//
// With SNAPSHOT_FUZZ_SEEDS set to a folder, writes the seed corpus there
// (snapshots of both games in every version, resumable and compact) and
// exits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/solver/game.h"
#include "core/spot_config.h"
#include "snapshot_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An exact river spot, and a tiny abstracted flop steered by a lock, a
// range aim, a board pin and a profile.
const char* kRiver =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";
const char* kFlop =
    R"({"board":"Qs 8d 3c","pot":10,"stack":20,"ranges":["AsKsQdJd 9h9c7h6c","JhTh9d8h 7s7c5d4d"],)"
    R"("sizes":[[{"bet":[75]},{},{}],[{"bet":[75]},{},{}]],"maxRaises":1,)"
    R"("abstraction":{"buckets":2,"boards":2}})";

struct Fixture {
  std::unique_ptr<plo::Game> game;
  Bytes pristine;
};

std::unique_ptr<plo::Game> build(const char* spot) {
  auto config = plo::read_spot_config(spot);
  PLO_CHECK(config.ok());
  auto game = plo::Game::create(*config, std::uint64_t{256} << 20);
  PLO_CHECK(game.ok());
  return std::move(game).value();
}

Bytes save(const plo::Game& g) {
  auto s = g.snapshot_as(false);
  PLO_CHECK(s.ok());
  return std::move(s).value();
}

std::vector<Fixture>& fixtures() {
  static std::vector<Fixture> all = [] {
    std::vector<Fixture> f;
    auto river = build(kRiver);
    for (int i = 0; i < 3; ++i) river->iterate();
    auto flop = build(kFlop);
    for (int i = 0; i < 2; ++i) flop->iterate();
    PLO_CHECK(flop->lock_range({}, std::vector<float>{1, 2}).ok());
    const std::vector<plo::PathStep> check = {plo::PathStep::action(0)};
    (void)flop->lock(check, std::nullopt);
    for (std::uint32_t i = 0; i < flop->stores.size(); ++i)
      if (flop->stores[i] && flop->stores[i]->bucketed) {
        plo::Store& s = *flop->stores[i];
        std::vector<float> rows(s.actions, 0.0f);
        rows[0] = 1.0f;
        s.pin_on_board(0x7, flop->ranges[flop->tree.nodes[i].player].size(), std::vector<std::uint64_t>{0}, rows);
        break;
      }
    flop->profiles[1] = plo::ProfileSlot{true, plo::Profile{1.5f, 0.5f, 1, 0.1f, 0}};
    for (auto* g : {&river, &flop}) {
      Fixture x;
      x.pristine = save(**g);
      x.game = std::move(*g);
      f.push_back(std::move(x));
    }
    return f;
  }();
  return all;
}

void write_seeds(const char* dir) {
  int n = 0;
  for (const Fixture& f : fixtures())
    for (std::uint32_t v = 1; v <= 7; ++v)
      for (bool compact : {false, true}) {
        const Bytes b = plo::testing::encode_version(*f.game, v, compact);
        const std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        PLO_CHECK(out != nullptr);
        PLO_CHECK(std::fwrite(b.data(), 1, b.size(), out) == b.size());
        std::fclose(out);
      }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("SNAPSHOT_FUZZ_SEEDS")) {
    write_seeds(dir);
    std::exit(0);
  }
  fixtures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (Fixture& f : fixtures()) {
    plo::Game& g = *f.game;
    // Every input starts from the same game, so a finding replays alone.
    PLO_CHECK(g.restore(f.pristine).ok());
    const Bytes before = save(g);
    if (!g.restore(std::span<const std::uint8_t>(data, size)).ok()) {
      PLO_CHECK(save(g) == before);
      continue;
    }
    const Bytes once = save(g);
    PLO_CHECK(g.restore(once).ok());
    PLO_CHECK(save(g) == once);
  }
  return 0;
}
