/*
 * Deals random test ranges and values them by walking every own hand against every opponent hand
 * in f64. A pair counts when share_card finds no common card, and its reach passes through
 * positive first; the showdown path also drops hands that hold a board card and ranks the rest
 * with omaha_value. showdown_amounts turns a pot into the win, tie and lose amounts that
 * showdown_values multiplies by reach. Nothing is kept between calls except the state of the
 * caller's random generator, so a deal depends on the deals drawn before it.
 */
#include "showdown_oracle.h"

#include <algorithm>
#include <functional>
#include <set>
#include <cmath>
#include <utility>

#include "core/eval.h"

namespace plo::oracle {

namespace {

// NaN fails the comparison and becomes 0 along with zero and negative reach: -0.5 and NaN give
// 0.0, 0.25 stays 0.25.
double positive(float r) { return r > 0.0f ? static_cast<double>(r) : 0.0; }

bool holds_board_card(const Hand& hand, std::span<const Card> board) {
  for (const Card c : hand)
    if (std::find(board.begin(), board.end(), c) != board.end()) return true;
  return false;
}

}  // namespace

RandomDeal random_deal(std::mt19937_64& rng, std::size_t start_len, std::size_t n0, std::size_t n1,
                       std::size_t shared) {
  RandomDeal d;
  std::vector<Card> deck(kCardCount);
  for (int c = 0; c < kCardCount; ++c) deck[c] = static_cast<Card>(c);
  std::shuffle(deck.begin(), deck.end(), rng);
  d.board.assign(deck.begin(), deck.begin() + 5);
  // Hands draw from everything after the first start_len cards. With start_len 3 the turn and
  // river are still in here, so a hand may hold them and be dead at showdown.
  const std::vector<Card> live(deck.begin() + static_cast<std::ptrdiff_t>(start_len), deck.end());
  // Tops hands up to n and keeps what is already there: those hands enter seen first, so a new
  // draw cannot repeat them. It loops until n distinct hands exist, so n must not exceed the
  // number of four-card hands the live cards allow.
  const auto fill = [&](std::vector<Hand>& hands, std::size_t n) {
    std::set<std::uint32_t> seen;
    for (const Hand& h : hands) seen.insert(hand_combo_index(h));
    std::uniform_int_distribution<std::size_t> pick(0, live.size() - 1);
    while (hands.size() < n) {
      Hand h{};
      CardSet used = 0;
      for (int i = 0; i < 4;) {
        const Card c = live[pick(rng)];
        // i moves on only when a card is taken, so a repeated card is drawn again and leaves no
        // gap.
        if (used & card_bit(c)) continue;
        used |= card_bit(c);
        h[i++] = c;
      }
      std::sort(h.begin(), h.end(), std::greater<>());
      if (seen.insert(hand_combo_index(h)).second) hands.push_back(h);
    }
  };
  fill(d.hands[0], n0);
  std::vector<Hand> pool = d.hands[0];
  std::shuffle(pool.begin(), pool.end(), rng);
  // The min caps the request at the number of hands player 0 has. The shared count is a lower
  // bound on the overlap, since a hand drawn by the next fill may also happen to be one of player
  // 0's.
  d.hands[1].assign(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(std::min(shared, pool.size())));
  fill(d.hands[1], n1);
  // Without this shuffle the shared hands would all sit at the front of the range.
  std::shuffle(d.hands[1].begin(), d.hands[1].end(), rng);
  return d;
}

// Reads board[0] to board[4] whatever the span's length, so the caller must pass five cards.
std::uint32_t omaha_value(const Hand& hand, std::span<const Card> board) {
  std::uint32_t best = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
          for (int c = b + 1; c < 5; ++c) {
            // One card per byte, the two hand cards lowest. Each card is widened to 64 bits before
            // its shift, because a shift by 32 does not fit a 32-bit int.
            const std::uint64_t cards = std::uint64_t{hand[i]} | std::uint64_t{hand[j]} << 8 |
                                        std::uint64_t{board[a]} << 16 | std::uint64_t{board[b]} << 24 |
                                        std::uint64_t{board[c]} << 32;
            best = std::max(best, eval5(cards));
          }
  return best;
}

// True for two identical hands as well, which is how a hand present in both ranges drops out of
// the sums.
bool share_card(const Hand& a, const Hand& b) {
  for (const Card x : a)
    for (const Card y : b)
      if (x == y) return true;
  return false;
}

SortedHands sorted_hands(std::span<const Hand> hands, std::span<const Card> board) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scored;
  for (std::uint32_t i = 0; i < hands.size(); ++i)
    if (!holds_board_card(hands[i], board)) scored.emplace_back(omaha_value(hands[i], board), i);
  // Pairs compare by value and then by index, so tied hands keep their range order: values 7, 5, 7
  // at places 0, 1, 2 give the order 1, 0, 2.
  std::sort(scored.begin(), scored.end());
  SortedHands out;
  for (const auto& [value, i] : scored) {
    out.order.push_back(i);
    out.values.push_back(value);
  }
  return out;
}

// Commit 2500, pot 1000 and rake 0.05 give c = 25, p = 10 and r = 60 x 0.05 = 3: win 32, tie 3.5,
// lose -25. A cap of 1 makes that 34, 4.5 and -25. The rake comes out of the whole final pot, and
// a tie splits what is left of p after it.
ShowdownAmounts showdown_amounts(std::int32_t commit, std::int32_t pot, double rake, double rake_cap) {
  const double c = commit / 100.0;
  const double p = pot / 100.0;
  double r = (c + c + p) * rake;
  if (!std::isnan(rake_cap) && rake_cap < r) r = rake_cap;
  return {c + p - r, (p - r) / 2.0, -c};
}

// Takes no board, so hands holding a later board card still count on both sides.
std::vector<double> fold_values(std::span<const Hand> own, std::span<const Hand> opp,
                                std::span<const float> opp_reach, double payoff) {
  std::vector<double> out(own.size(), 0.0);
  for (std::size_t i = 0; i < own.size(); ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < opp.size(); ++j)
      if (!share_card(own[i], opp[j])) sum += positive(opp_reach[j]);
    out[i] = sum * payoff;
  }
  return out;
}

std::vector<double> showdown_values(std::span<const Hand> own, std::span<const Hand> opp,
                                    std::span<const float> opp_reach, std::span<const Card> board,
                                    const ShowdownAmounts& amounts) {
  std::vector<double> out(own.size(), 0.0);
  // 0 marks an opponent hand that holds a board card, and the loop below skips it. This relies on
  // omaha_value being above 0 for a real hand.
  std::vector<std::uint32_t> opp_value(opp.size(), 0);
  for (std::size_t j = 0; j < opp.size(); ++j)
    if (!holds_board_card(opp[j], board)) opp_value[j] = omaha_value(opp[j], board);
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (holds_board_card(own[i], board)) continue;
    const std::uint32_t v = omaha_value(own[i], board);
    double sum = 0.0;
    for (std::size_t j = 0; j < opp.size(); ++j) {
      if (opp_value[j] == 0 || share_card(own[i], opp[j])) continue;
      const double r = positive(opp_reach[j]);
      sum += r * (v > opp_value[j] ? amounts.win : v == opp_value[j] ? amounts.tie : amounts.lose);
    }
    out[i] = sum;
  }
  return out;
}

// Equals fold_values with a payoff of 1. It takes no board, so at a showdown it also counts
// opponent hands that hold a board card, and the scale can exceed the reach that decided the
// value.
std::vector<double> compatible_reach(std::span<const Hand> own, std::span<const Hand> opp,
                                     std::span<const float> opp_reach) {
  std::vector<double> out(own.size(), 0.0);
  for (std::size_t i = 0; i < own.size(); ++i)
    for (std::size_t j = 0; j < opp.size(); ++j)
      if (!share_card(own[i], opp[j])) out[i] += positive(opp_reach[j]);
  return out;
}

}  // namespace plo::oracle
