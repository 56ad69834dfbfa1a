#pragma once
// Card-removal sums over four-card hands: with the weights of inserted hands
// summed per card, per pair and per triple, the weight of the inserted hands
// that share no card with a given hand is a constant-time inclusion and
// exclusion, which turns "against every opponent hand" into one pass.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"
#include "preflop/classes.h"

namespace plo::preflop {

inline constexpr std::uint32_t kTripleCount = 22100;

// For cards l < m < h: l + m(m-1)/2 + h(h-1)(h-2)/6.
constexpr std::uint32_t triple_index(std::uint32_t l, std::uint32_t m, std::uint32_t h) {
  return l + m * (m - 1) / 2 + h * (h - 1) * (h - 2) / 6;
}

using ComboPairs = std::array<std::uint16_t, 6>;

// Per hand (cards ascending): the pair indices of (c0,c1), (c0,c2), (c0,c3),
// (c1,c2), (c1,c3), (c2,c3).
std::vector<ComboPairs> combo_pairs(std::span<const Hand4> hands);

// The six pair and four triple indices of an ascending hand.
struct SumIndices {
  std::array<std::uint32_t, 6> pairs;
  std::array<std::uint32_t, 4> triples;
};
inline SumIndices sum_indices(const Hand4& h) {
  const std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  auto pi = [](std::uint32_t lo, std::uint32_t hi) { return hi * (hi - 1) / 2 + lo; };
  return {{pi(a, b), pi(a, c), pi(a, d), pi(b, c), pi(b, d), pi(c, d)},
          {triple_index(a, b, c), triple_index(a, b, d), triple_index(a, c, d), triple_index(b, c, d)}};
}

// N independent f64 accumulators ("lanes") of inserted hand weights.
template <int N>
struct Sums {
  using Lanes = std::array<double, N>;
  Lanes total{};
  std::array<Lanes, kCardCount> card{};
  std::vector<Lanes> pair = std::vector<Lanes>(kPairCount);
  std::vector<Lanes> triple = std::vector<Lanes>(kTripleCount);

  void clear() {
    total = {};
    card = {};
    std::fill(pair.begin(), pair.end(), Lanes{});
    std::fill(triple.begin(), triple.end(), Lanes{});
  }

  void insert(const Hand4& h, const Lanes& w) {
    const SumIndices x = sum_indices(h);
    for (int l = 0; l < N; ++l) {
      total[l] += w[l];
      for (int i = 0; i < 4; ++i) card[h[i]][l] += w[l];
      for (int i = 0; i < 6; ++i) pair[x.pairs[i]][l] += w[l];
      for (int i = 0; i < 4; ++i) triple[x.triples[i]][l] += w[l];
    }
  }

  // Weight of the inserted hands disjoint from h; short by h's own weight
  // when h itself was inserted.
  Lanes disjoint(const Hand4& h) const {
    const SumIndices x = sum_indices(h);
    Lanes out;
    for (int l = 0; l < N; ++l) {
      double v = total[l];
      for (int i = 0; i < 4; ++i) v -= card[h[i]][l];
      for (int i = 0; i < 6; ++i) v += pair[x.pairs[i]][l];
      for (int i = 0; i < 4; ++i) v -= triple[x.triples[i]][l];
      out[l] = v;
    }
    return out;
  }
};

// One sampled five-card board with its live hands ranked for showdown.
struct Board {
  std::vector<std::uint32_t> order;  // live hand indices, weakest first, ties by index
  std::vector<std::uint32_t> ends;   // per position: one past its tie group
  std::array<Card, 5> cards{};

  // Ranks the hands of `classes` that miss the five (distinct) cards by the
  // best of their six pair values.
  static Board build(const Classes& classes, const std::array<Card, 5>& cards);
};

}  // namespace plo::preflop
