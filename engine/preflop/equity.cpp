/*
 * Estimates each hero class's pot share by sampling. Every opposing range first becomes an alias
 * table, which makes a weighted draw cost the same whatever the weights. Each random board is then
 * played by all weighted hero classes, with one live hand per class against several opposing
 * deals. Chunks of boards run in parallel into separate accumulators, which are added up one after
 * another because floating-point sums depend on their order. The result is weighted share divided
 * by weight.
 */
#include "preflop/equity.h"

#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

#include "core/eval.h"
#include "core/random.h"

namespace plo::preflop {

namespace {

// A slot i is picked evenly; it yields hand i with chance prob[i] and hand alias[i] otherwise.
struct Alias {
  std::vector<float> prob;
  std::vector<std::uint32_t> alias;
};

// Vose's method, in the exact order of the lists, so the table is the same
// on every machine.
Alias build_alias(const Classes& classes, const std::vector<float>& weights, double total) {
  Alias a;
  a.prob.assign(kHandCount, 0.0f);
  a.alias.resize(kHandCount);
  std::vector<double> p(kHandCount);
  std::vector<std::uint32_t> small, large;
  for (std::uint32_t h = 0; h < kHandCount; ++h) {
    a.alias[h] = h;
    const float w = weights[classes.class_of[h]];
    // Scaled so that the average is 1. The weight counts once per hand, so a class of 24 hands is
    // drawn twice as often as one of 12 at equal weight.
    p[h] = (w > 0 ? static_cast<double>(w) : 0.0) * kHandCount / total;
    (p[h] < 1 ? small : large).push_back(h);
  }
  while (!small.empty() && !large.empty()) {
    const std::uint32_t s = small.back();
    const std::uint32_t l = large.back();
    a.prob[s] = static_cast<float>(p[s]);
    a.alias[s] = l;
    // The large hand fills the rest of the small one's slot. With 0.25 and 1.5, the slot keeps
    // 0.25, the large hand gives 0.75 and has 0.75 left, so it moves to the small list.
    p[l] = p[l] - (1 - p[s]);
    if (p[l] < 1) {
      small.back() = l;
      large.pop_back();
    } else {
      small.pop_back();
    }
  }
  // What is left over is 1 apart from rounding. These slots still have themselves as alias, so
  // they yield their own hand whatever the draw.
  for (std::uint32_t h : small) a.prob[h] = 1.0f;
  for (std::uint32_t h : large) a.prob[h] = 1.0f;
  return a;
}

// The chunk size decides how the partial sums are grouped, so changing it can change the last bits
// of a result. The wave size only bounds memory, at 64 accumulators.
constexpr std::uint64_t kChunkBoards = 16;
constexpr std::uint64_t kWaveChunks = 64;

CardSet hand_mask(const Hand4& h) { return card_bit(h[0]) | card_bit(h[1]) | card_bit(h[2]) | card_bit(h[3]); }

std::uint32_t strength(const BoardEval& eval, const ComboPairs& pairs) {
  std::uint32_t best = 0;
  for (std::uint16_t p : pairs) best = std::max(best, eval.values[p]);
  return best;
}

}  // namespace

std::vector<float> equity(const Classes& classes, std::span<const ComboPairs> pairs, std::span<const float> hero,
                          std::span<const std::vector<float>> opponents, std::uint64_t boards, std::uint64_t seed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> result(kClassCount, nan);
  PLO_CHECK(hero.size() == kClassCount && pairs.size() == kHandCount);

  std::vector<Alias> samplers;
  for (const std::vector<float>& opp : opponents) {
    PLO_CHECK(opp.size() == kClassCount);
    double total = 0;
    for (std::uint32_t h = 0; h < kHandCount; ++h) {
      const float w = opp[classes.class_of[h]];
      total += w > 0 ? static_cast<double>(w) : 0.0;
    }
    // A range without positive weight would divide by zero in the alias table, so every class
    // stays NaN.
    if (!(total > 0)) return result;
    samplers.push_back(build_alias(classes, opp, total));
  }
  if (samplers.empty()) return result;

  std::vector<std::uint16_t> hero_classes;
  for (std::uint32_t k = 0; k < kClassCount; ++k)
    if (hero[k] > 0) hero_classes.push_back(static_cast<std::uint16_t>(k));
  const int deals = samplers.size() == 1 ? 4 : 2;

  // Per chunk: (sum of weighted shares, sum of weights) per class.
  auto run_chunk = [&](std::uint64_t chunk, std::vector<double>& acc) {
    acc.assign(std::size_t{kClassCount} * 2, 0.0);
    const std::uint64_t end = std::min(boards, (chunk + 1) * kChunkBoards);
    std::vector<std::uint32_t> opp_strength(samplers.size());
    for (std::uint64_t b = chunk * kChunkBoards; b < end; ++b) {
      // Each board starts its own stream from its index, so its cards don't depend on the thread
      // or on other boards.
      std::uint64_t state = b * 0xA24BAED4963EE407ull ^ seed ^ 0x5851F42D4C957F2Dull;
      std::array<Card, 5> board{};
      CardSet board_mask = 0;
      for (int i = 0; i < 5; ++i) {
        Card c;
        do c = static_cast<Card>(splitmix_next(state) % 52);
        while (board_mask & card_bit(c));
        board_mask |= card_bit(c);
        board[i] = c;
      }
      const BoardEval eval = BoardEval::build(board);
      // A class has at most 24 members, one per suit permutation.
      std::uint32_t live[24];
      // The classes draw in turn from one stream, so adding or removing a hero class shifts the
      // samples of those after it. Hero weights matter only as zero or positive.
      for (std::uint16_t k : hero_classes) {
        const std::vector<std::uint32_t>& members = classes.members[k];
        std::uint32_t count = 0;
        for (std::uint32_t h : members)
          if (!(hand_mask(classes.hands[h]) & board_mask)) live[count++] = h;
        if (count == 0) continue;
        const std::uint32_t mine = live[splitmix_next(state) % count];
        // The share of the class that misses the board: 18 live members of 24 count 0.75, so
        // boards that block much of the class weigh less.
        const double w = static_cast<double>(count) / static_cast<double>(members.size());
        const std::uint32_t hero_strength = strength(eval, pairs[mine]);
        const CardSet hero_dead = board_mask | hand_mask(classes.hands[mine]);
        for (int d = 0; d < deals; ++d) {
          CardSet dead = hero_dead;
          bool complete = true;
          for (std::size_t o = 0; o < samplers.size() && complete; ++o) {
            const Alias& alias = samplers[o];
            // The first opponent gets a single draw, and a clash drops the deal. Retrying would
            // give a hero hand that blocks much of the range the same weight as one that blocks
            // little. Later opponents redraw up to 64 times.
            const int attempts = o == 0 ? 1 : 64;
            bool drawn = false;
            for (int t = 0; t < attempts; ++t) {
              const std::uint32_t i = static_cast<std::uint32_t>(splitmix_next(state) % kHandCount);
              const float u = static_cast<float>(static_cast<double>(splitmix_next(state) >> 11) * 0x1.0p-53);
              const std::uint32_t h = alias.prob[i] > u ? i : alias.alias[i];
              const CardSet m = hand_mask(classes.hands[h]);
              if (m & dead) continue;
              dead |= m;
              opp_strength[o] = strength(eval, pairs[h]);
              drawn = true;
              break;
            }
            complete = drawn;
          }
          // A dropped deal adds neither share nor weight, so it doesn't count as a loss.
          if (!complete) continue;
          std::uint32_t best = 0;
          int ties = 0;
          for (std::uint32_t s : opp_strength) {
            if (s > best) {
              best = s;
              ties = 1;
            } else if (s == best) {
              ++ties;
            }
          }
          // Ties counts the opponents at the best strength: a hero level with two of them gets
          // 1/3.
          const double share = hero_strength > best ? 1.0 : hero_strength < best ? 0.0 : 1.0 / (1 + ties);
          acc[std::size_t{k} * 2] += w * share;
          acc[std::size_t{k} * 2 + 1] += w;
        }
      }
    }
  };

  std::vector<double> sums(std::size_t{kClassCount} * 2, 0.0);
  // Rounded up, so 100 boards make 7 chunks, the last with 4 boards.
  const std::uint64_t chunks = (boards + kChunkBoards - 1) / kChunkBoards;
  std::vector<std::vector<double>> wave(kWaveChunks);
  for (std::uint64_t first = 0; first < chunks; first += kWaveChunks) {
    const std::uint64_t n = std::min(kWaveChunks, chunks - first);
    tbb::parallel_for(std::uint64_t{0}, n, [&](std::uint64_t i) { run_chunk(first + i, wave[i]); });
    for (std::uint64_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < sums.size(); ++j) sums[j] += wave[i][j];
  }
  // Classes without a completed deal have no weight and keep their NaN.
  for (std::uint32_t k = 0; k < kClassCount; ++k)
    if (sums[std::size_t{k} * 2 + 1] > 0)
      result[k] = static_cast<float>(sums[std::size_t{k} * 2] / sums[std::size_t{k} * 2 + 1]);
  return result;
}

}  // namespace plo::preflop
