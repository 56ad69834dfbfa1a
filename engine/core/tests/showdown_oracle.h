#pragma once
// Slow reference computations of terminal values for tests: every pair of
// hands is compared directly in f64, hand values come from eval5 over all 60
// Omaha five-card combinations, and nothing is shared with the fast kernels.

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/range.h"

namespace plo::oracle {

// A random river board (the first five cards of a shuffled deck) and two
// random ranges of distinct hands free of the first `start_len` board cards;
// player 1 repeats `shared` of player 0's hands at random places in its order.
struct RandomDeal {
  std::vector<Card> board;
  std::array<std::vector<Hand>, 2> hands;
};
RandomDeal random_deal(std::mt19937_64& rng, std::size_t start_len, std::size_t n0, std::size_t n1,
                       std::size_t shared);

// Best five-card value using exactly two of the hand's cards and three of
// the five board cards.
std::uint32_t omaha_value(const Hand& hand, std::span<const Card> board);

bool share_card(const Hand& a, const Hand& b);

// The hands holding no board card, in ascending order of (value, index).
struct SortedHands {
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> values;
};
SortedHands sorted_hands(std::span<const Hand> hands, std::span<const Card> board);

// Chips per unit of opponent reach at a showdown.
struct ShowdownAmounts {
  double win = 0.0;
  double tie = 0.0;
  double lose = 0.0;  // negative
};
// Commitment and pot in hundredths of a chip; a cap that is infinite or not a
// number does not bind.
ShowdownAmounts showdown_amounts(std::int32_t commit, std::int32_t pot, double rake, double rake_cap);

// out[i] = payoff x the reach of opponent hands sharing no card with own[i].
// Reach that is not above 0 counts as 0.
std::vector<double> fold_values(std::span<const Hand> own, std::span<const Hand> opp,
                                std::span<const float> opp_reach, double payoff);

// Showdown value of every own hand on the five-card board; hands holding a
// board card get 0 and opponent hands holding one do not count.
std::vector<double> showdown_values(std::span<const Hand> own, std::span<const Hand> opp,
                                    std::span<const float> opp_reach, std::span<const Card> board,
                                    const ShowdownAmounts& amounts);

// Reach (above 0) of the opponent hands sharing no card with own[i]: the
// scale against which a kernel's rounding is judged.
std::vector<double> compatible_reach(std::span<const Hand> own, std::span<const Hand> opp,
                                     std::span<const float> opp_reach);

}  // namespace plo::oracle
