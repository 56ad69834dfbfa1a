// MonkerSolver saves. First byte 0: the rest is a whole file for the import
// (archive, save, spot, game, strategies, values). First byte 1: the rest
// holds the entries "tree", "board", "storedstrategy2" and "storedstrategy3"
// (each a u32 length, little-endian, then its bytes), and small fixed ranges
// and values complete the save, so that the tree pairing and the strategy
// writing are reached without megabytes of range weights in every input.
// Any bytes must give an answer or a sentence, within the budget.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/fatal.h"
#include "core/formats/monker/monker.h"
#include "core/solver/game.h"

namespace {

using plo::monker::Bytes;

constexpr std::uint64_t kBudget = 64u << 20;

Bytes be(std::uint64_t v, int width) {
  Bytes b;
  for (int k = width - 1; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return b;
}

// Weights in the save's hand order: the first player holds the first two
// hands of the order (2s3s4s5s, 2s3s4s6s), the second the last one (JcQcKcAc).
Bytes range(bool first) {
  Bytes b(plo::monker::kRangeBytes, 0);
  auto put = [&](std::uint32_t index, double w) {
    const Bytes v = be(std::bit_cast<std::uint64_t>(w), 8);
    std::memcpy(b.data() + std::size_t{index} * 8, v.data(), 8);
  };
  if (first) {
    put(0, 1.0);
    put(1, 0.5);
  } else {
    put(plo::monker::kSaveHands - 1, 1.0);
  }
  return b;
}

plo::monker::EntryMap fixed_entries() {
  plo::monker::EntryMap m;
  m["game"] = be(1, 4);
  m["rng1"] = range(true);
  m["rng0"] = range(false);
  Bytes evs = be(std::bit_cast<std::uint64_t>(5000.0), 8);
  const Bytes second = be(std::bit_cast<std::uint64_t>(5000.0), 8);
  evs.insert(evs.end(), second.begin(), second.end());
  m["evs"] = evs;
  Bytes iters = be(1, 8);
  const Bytes one = be(1, 8);
  iters.insert(iters.end(), one.begin(), one.end());
  m["eviters"] = iters;
  m["iterations"] = be(1000, 8);
  return m;
}

void open_entries(std::span<const std::uint8_t> data) {
  // Built once; the four entries of the input replace theirs on every run.
  static plo::monker::EntryMap map = fixed_entries();
  for (const char* name : {"tree", "board", "storedstrategy2", "storedstrategy3"}) {
    std::uint32_t len = 0;
    if (data.size() >= 4) {
      std::memcpy(&len, data.data(), 4);
      data = data.subspan(4);
    }
    const std::size_t n = std::min<std::size_t>(len, data.size());
    map[name] = Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
  }
  auto save = plo::monker::read_save(map, kBudget);
  if (!save) return;
  PLO_CHECK(save->turn_stream.size() + save->river_stream.size() <= kBudget);
  // A budget of 1 MiB keeps the games small, so that measuring them stays quick.
  auto config = plo::monker::spot_of(*save, 1);
  if (!config) return;
  auto game = plo::Game::create(*config);
  if (!game) return;
  (void)(*game)->take_save(*save);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto rest = std::span(data + 1, size - 1);
  if (data[0] == 0) {
    (void)plo::monker::open(rest, 16, 0);
  } else {
    open_entries(rest);
  }
  return 0;
}
