#pragma once
// The suit classes of the 270,725 four-card starting hands. Every preflop
// table row, saved solve and class answer is keyed by these numbers, so the
// hand order, the class numbering and the member order are fixed for good.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/cards.h"

namespace plo::preflop {

inline constexpr std::uint32_t kHandCount = 270725;
inline constexpr std::uint32_t kClassCount = 16432;

// Four card codes in ascending order.
using Hand4 = std::array<Card, 4>;
// Image of clubs, diamonds, hearts and spades under one suit permutation.
using SuitPermutation = std::array<std::uint8_t, 4>;

// The 24 suit permutations in lexicographic order of their image arrays,
// the identity first.
const std::array<SuitPermutation, 24>& suit_permutations();

constexpr Card permute_card(Card c, const SuitPermutation& p) {
  return static_cast<Card>((c & ~3) | p[c & 3]);
}

constexpr std::uint32_t choose(std::uint32_t n, std::uint32_t k) {
  std::uint64_t r = 1;
  for (std::uint32_t i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
  return n < k ? 0 : static_cast<std::uint32_t>(r);
}

// Colex place of four ascending codes: C(c0,1) + C(c1,2) + C(c2,3) + C(c3,4).
// Also serves for reduced codes (the flop table's positions).
constexpr std::uint32_t colex4(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3) {
  return c0 + c1 * (c1 - 1) / 2 + c2 * (c2 - 1) * (c2 - 2) / 6 +
         static_cast<std::uint32_t>(std::uint64_t{c3} * (c3 - 1) * (c3 - 2) * (c3 - 3) / 24);
}
constexpr std::uint32_t hand_index(const Hand4& h) { return colex4(h[0], h[1], h[2], h[3]); }

struct Classes {
  std::vector<Hand4> hands;                         // by hand index (colex)
  std::vector<std::uint16_t> class_of;              // by hand index
  std::vector<std::uint32_t> class_size;            // by class
  std::vector<std::uint32_t> first;                 // by class: lowest member
  std::vector<std::vector<std::uint32_t>> members;  // by class: ascending hand indices

  // Deterministic; single-threaded (about 6.5 million permuted keys).
  static Classes build();
};

// The table shared by every solver alive at once (built on first need).
std::shared_ptr<const Classes> shared_classes();

}  // namespace plo::preflop
