#pragma once
// Terminal values of the heads-up postflop game: per complete board, each
// player's live hands sorted by hand value, and the fold and showdown kernels
// that turn an opponent reach vector into one value per traverser hand with
// card removal in constant time per hand.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/eval.h"
#include "core/hand_index.h"
#include "core/range.h"

namespace plo {

// Three-card indexes over live numbers stay below C(52, 3).
inline constexpr std::uint32_t kTripleCap = 22100;

// One complete board: for each player the hands that hold no board card, in
// ascending order of (value, hand index). Read-only once built.
struct ShowdownTable {
  std::array<std::vector<std::uint32_t>, 2> order;   // hand indexes
  std::array<std::vector<std::uint32_t>, 2> values;  // hand value at the same position
  // Packed key (HandIndex::keys) at the same position; kept only for games
  // with few complete boards, where the river lanes read cards in table order.
  std::optional<std::array<std::vector<std::uint32_t>, 2>> keys;

  // `eval` is the table of the five-card board whose card set is `board`.
  // Sequential, and allocates nothing but the table's own vectors, so the
  // caller can build many boards in parallel.
  static ShowdownTable scored(const BoardEval& eval, const std::array<Range, 2>& ranges,
                              const std::array<HandIndex, 2>& index, CardSet board, bool keep_keys);
};

// Opponent weight per card, card pair and card triple. By inclusion and
// exclusion these give, in constant time per hand, the weight of the inserted
// hands that share no card with any given hand.
struct Accumulator {
  double total = 0.0;
  std::array<double, kCardCount> cards{};
  std::vector<double> pairs;    // kPairCount entries, by two-card index
  std::vector<double> triples;  // kTripleCap entries, by three-card index
  // Per-position sums of the showdown sweep, kept here so that their
  // allocation is reused from call to call.
  std::vector<double> scratch;
  // Every triple at or above this index is zero. Live numbers of a flop game
  // use only the first 18,424 triples, and most calls far fewer, so clearing
  // up to the mark instead of the whole 177 KB keeps small calls cheap.
  std::uint32_t triples_end = 0;

  Accumulator();

  void clear();
  void insert(const HandIndex& index, std::uint64_t hand, double weight);
  // Inserted weight of the hands sharing no card with `hand`, except that an
  // inserted identical hand counts as -weight: callers add its reach back.
  double disjoint(const HandIndex& index, std::uint64_t hand) const;
};

// This thread's accumulator, cleared, held exclusively until the lease ends.
// It is created on the thread's first lease and lives until the thread ends;
// a second lease on the same thread while one is held stops the program.
class AccumulatorLease {
 public:
  AccumulatorLease();
  ~AccumulatorLease();
  AccumulatorLease(const AccumulatorLease&) = delete;
  AccumulatorLease& operator=(const AccumulatorLease&) = delete;

  Accumulator& operator*() const { return *acc_; }
  Accumulator* operator->() const { return acc_; }

 private:
  Accumulator* acc_;
};

// Rake in chips of a pot where each player has put in `commit_chips` on top
// of `pot_chips`: min((2c + P) x rake, cap); a cap that is infinite or not a
// number leaves the full fraction.
double pot_rake(double commit_chips, double pot_chips, double rake, double rake_cap);

// Payoff of the traverser at a fold node, in chips. Amounts are hundredths of
// a chip as the tree holds them; `folder_commit` is the folder's commitment.
double fold_payoff(std::uint64_t traverser, std::uint64_t folder, std::int32_t folder_commit, std::int32_t pot,
                   double rake, double rake_cap);

// out[i] = payoff x (opponent reach of the hands sharing no card with
// traverser hand i). Opponent reach that is not above 0 counts as 0. `out` is
// overwritten entirely; the board is not looked at.
void fold_values(std::uint64_t traverser, const std::array<HandIndex, 2>& index,
                 const std::array<std::vector<std::uint32_t>, 2>& same_hand, std::span<const float> opp_reach,
                 double payoff, std::span<float> out);

// Values at a showdown on `table`'s board with both players committed
// `commit` on top of `pot` (hundredths of a chip): per unit of compatible
// opponent reach a win gains c + P - R, a tie (P - R) / 2, a loss -c.
// Traverser hands that hold a board card get 0. `out` has one entry per
// traverser hand and is overwritten entirely.
void showdown_values(const ShowdownTable& table, std::uint64_t traverser, const std::array<HandIndex, 2>& index,
                     const std::array<std::vector<std::uint32_t>, 2>& same_hand, std::span<const float> opp_reach,
                     std::int32_t commit, std::int32_t pot, double rake, double rake_cap, std::span<float> out);

}  // namespace plo
