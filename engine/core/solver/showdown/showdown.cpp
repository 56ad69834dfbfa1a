#include "core/solver/showdown/showdown.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "platform/per_thread.h"

namespace plo {

namespace {

// Every index of a hand is checked so that a corrupt index stops the
// program instead of reaching past the sums. The comparisons are combined
// without branches into one predictable branch per hand.
inline bool pairs_valid(const std::array<std::uint16_t, 6>& p) {
  return (p[0] < kPairCount) & (p[1] < kPairCount) & (p[2] < kPairCount) & (p[3] < kPairCount) &
         (p[4] < kPairCount) & (p[5] < kPairCount);
}

inline bool cards_valid(std::uint32_t key) {
  constexpr std::uint32_t kCards = kCardCount;
  return ((key & 0xFF) < kCards) & (((key >> 8) & 0xFF) < kCards) & (((key >> 16) & 0xFF) < kCards) &
         ((key >> 24) < kCards);
}

inline void check_hand(const HandIndex& index, std::uint64_t hand) {
  PLO_CHECK(hand < index.keys.size());
  const auto& t = index.triple_index[hand];
  PLO_CHECK(cards_valid(index.keys[hand]) & pairs_valid(index.pair_index[hand]) & (t[0] < kTripleCap) &
            (t[1] < kTripleCap) & (t[2] < kTripleCap) & (t[3] < kTripleCap));
}

// The kernels call these once or more per hand; forcing them inline lets the
// compiler overlap the index loads of neighbouring hands.
[[gnu::always_inline]] inline void insert_hand(Accumulator& acc, const HandIndex& index, std::uint64_t hand,
                                               double weight) {
  check_hand(index, hand);
  const std::uint32_t key = index.keys[hand];
  const auto& p = index.pair_index[hand];
  const auto& t = index.triple_index[hand];
  acc.total += weight;
  acc.cards[key & 0xFF] += weight;
  acc.cards[(key >> 8) & 0xFF] += weight;
  acc.cards[(key >> 16) & 0xFF] += weight;
  acc.cards[key >> 24] += weight;
  for (int i = 0; i < 6; ++i) acc.pairs[p[i]] += weight;
  for (int i = 0; i < 4; ++i) acc.triples[t[i]] += weight;
  const std::uint32_t high = std::uint32_t{std::max(std::max(t[0], t[1]), std::max(t[2], t[3]))} + 1u;
  acc.triples_end = std::max(acc.triples_end, high);
}

// kChecked = false only for a hand that the same call has already checked.
template <bool kChecked = true>
[[gnu::always_inline]] inline double disjoint_of(const Accumulator& acc, const HandIndex& index,
                                                 std::uint64_t hand) {
  if constexpr (kChecked) check_hand(index, hand);
  const std::uint32_t key = index.keys[hand];
  const auto& p = index.pair_index[hand];
  const auto& t = index.triple_index[hand];
  // Left to right, so that every caller sees the same rounding.
  double x = 0.0;
  x += acc.cards[key & 0xFF];
  x += acc.cards[(key >> 8) & 0xFF];
  x += acc.cards[(key >> 16) & 0xFF];
  x += acc.cards[key >> 24];
  for (int i = 0; i < 6; ++i) x -= acc.pairs[p[i]];
  for (int i = 0; i < 4; ++i) x += acc.triples[t[i]];
  return acc.total - x;
}

inline void check_index(const HandIndex& index) {
  PLO_CHECK(index.pair_index.size() == index.keys.size() && index.triple_index.size() == index.keys.size());
}

// Reach of `hand`'s same-hand partner, to add back after `disjoint` counted
// the partner negatively; 0 when there is none or it was never inserted.
inline double partner_reach(const std::vector<std::uint32_t>& links, std::span<const float> opp_reach,
                            std::uint64_t hand) {
  PLO_CHECK(hand < links.size());
  const std::uint32_t s = links[hand];
  if (s == kNoHand) return 0.0;
  PLO_CHECK(s < opp_reach.size());
  const float r = opp_reach[s];
  return r > 0.0f ? static_cast<double>(r) : 0.0;
}

struct AccumulatorSlot {
  Accumulator acc;
  bool held = false;
};

AccumulatorSlot& this_thread_slot() { return engine::platform::per_thread<AccumulatorSlot>(); }

}  // namespace

// ---------------------------------------------------------------------------
// Tables

ShowdownTable ShowdownTable::scored(const BoardEval& eval, const std::array<Range, 2>& ranges,
                                    const std::array<HandIndex, 2>& index, CardSet board, bool keep_keys) {
  PLO_CHECK(eval.values.size() == static_cast<std::size_t>(kPairCount));

  // A hand's value is the largest of its six pair entries, so it is one of at
  // most 1,326 distinct pair values. Ranking those once turns the sort into
  // a stable counting sort: linear, and free of any buffer beyond the
  // table's own vectors (the stack arrays are 16 KB).
  std::array<std::uint32_t, kPairCount> distinct;
  std::copy(eval.values.begin(), eval.values.end(), distinct.begin());
  std::sort(distinct.begin(), distinct.end());
  const std::size_t distinct_count =
      static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  std::array<std::uint16_t, kPairCount> rank;
  for (int i = 0; i < kPairCount; ++i)
    rank[i] = static_cast<std::uint16_t>(
        std::lower_bound(distinct.begin(), distinct.begin() + distinct_count, eval.values[i]) - distinct.begin());

  ShowdownTable table;
  if (keep_keys) table.keys.emplace();
  std::array<std::uint32_t, kPairCount + 1> start;

  for (int p = 0; p < 2; ++p) {
    const Range& range = ranges[p];
    const HandIndex& hi = index[p];
    check_index(hi);
    PLO_CHECK(hi.keys.size() == range.size());
    const auto hand_rank = [&](std::size_t h) {
      const auto& pi = hi.pair_index[h];
      PLO_CHECK(pairs_valid(pi));
      const std::uint16_t a = std::max(rank[pi[0]], rank[pi[1]]);
      const std::uint16_t b = std::max(rank[pi[2]], rank[pi[3]]);
      const std::uint16_t c = std::max(rank[pi[4]], rank[pi[5]]);
      return std::max(a, std::max(b, c));
    };

    start.fill(0);
    std::size_t live = 0;
    for (std::size_t h = 0; h < range.size(); ++h) {
      if (hand_mask(range.hands[h]) & board) continue;
      ++start[hand_rank(h) + 1];
      ++live;
    }
    for (std::size_t r = 0; r < distinct_count; ++r) start[r + 1] += start[r];

    // Placing hands in index order keeps equal values in ascending index.
    std::vector<std::uint32_t>& order = table.order[p];
    std::vector<std::uint32_t>& values = table.values[p];
    order.resize(live);
    values.resize(live);
    std::uint32_t* keys = nullptr;
    if (keep_keys) {
      (*table.keys)[p].resize(live);
      keys = (*table.keys)[p].data();
    }
    for (std::size_t h = 0; h < range.size(); ++h) {
      if (hand_mask(range.hands[h]) & board) continue;
      const std::uint16_t r = hand_rank(h);
      const std::uint32_t pos = start[r]++;
      order[pos] = static_cast<std::uint32_t>(h);
      values[pos] = distinct[r];
      if (keys) keys[pos] = hi.keys[h];
    }
  }
  return table;
}

// ---------------------------------------------------------------------------
// Accumulator

Accumulator::Accumulator() : pairs(kPairCount, 0.0), triples(kTripleCap, 0.0) {}

void Accumulator::clear() {
  total = 0.0;
  cards.fill(0.0);
  std::fill(pairs.begin(), pairs.end(), 0.0);
  std::fill(triples.begin(), triples.begin() + triples_end, 0.0);
  triples_end = 0;
}

void Accumulator::insert(const HandIndex& index, std::uint64_t hand, double weight) {
  insert_hand(*this, index, hand, weight);
}

double Accumulator::disjoint(const HandIndex& index, std::uint64_t hand) const {
  return disjoint_of(*this, index, hand);
}

AccumulatorLease::AccumulatorLease() {
  AccumulatorSlot& slot = this_thread_slot();
  PLO_CHECK(!slot.held);
  slot.held = true;
  acc_ = &slot.acc;
  acc_->clear();
}

AccumulatorLease::~AccumulatorLease() { this_thread_slot().held = false; }

// ---------------------------------------------------------------------------
// Payoffs

double pot_rake(double commit_chips, double pot_chips, double rake, double rake_cap) {
  const double full = (2.0 * commit_chips + pot_chips) * rake;
  if (std::isnan(rake_cap)) return full;
  return std::min(full, rake_cap);
}

double fold_payoff(std::uint64_t traverser, std::uint64_t folder, std::int32_t folder_commit, std::int32_t pot,
                   double rake, double rake_cap) {
  PLO_CHECK(traverser <= 1 && folder <= 1);
  const double c = static_cast<double>(folder_commit) / 100.0;
  if (traverser == folder) return -c;
  const double p = static_cast<double>(pot) / 100.0;
  return (c + p) - pot_rake(c, p, rake, rake_cap);
}

// ---------------------------------------------------------------------------
// Kernels

void fold_values(std::uint64_t traverser, const std::array<HandIndex, 2>& index,
                 const std::array<std::vector<std::uint32_t>, 2>& same_hand, std::span<const float> opp_reach,
                 double payoff, std::span<float> out) {
  PLO_CHECK(traverser <= 1);
  const HandIndex& own = index[traverser];
  const HandIndex& opp = index[1 - traverser];
  check_index(own);
  check_index(opp);
  PLO_CHECK(opp_reach.size() <= opp.keys.size());
  PLO_CHECK(out.size() <= own.keys.size());
  const std::vector<std::uint32_t>& links = same_hand[traverser];

  AccumulatorLease acc;
  // One insertion per opponent hand and one lookup per traverser hand, each
  // 14 additions: O(H0 + H1) instead of comparing every pair of hands.
  for (std::size_t i = 0; i < opp_reach.size(); ++i)
    if (opp_reach[i] > 0.0f) insert_hand(*acc, opp, i, static_cast<double>(opp_reach[i]));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double d = disjoint_of(*acc, own, i) + partner_reach(links, opp_reach, i);
    out[i] = static_cast<float>(d * payoff);
  }
}

void showdown_values(const ShowdownTable& table, std::uint64_t traverser, const std::array<HandIndex, 2>& index,
                     const std::array<std::vector<std::uint32_t>, 2>& same_hand, std::span<const float> opp_reach,
                     std::int32_t commit, std::int32_t pot, double rake, double rake_cap, std::span<float> out) {
  PLO_CHECK(traverser <= 1);
  const std::uint64_t o = 1 - traverser;
  const HandIndex& own = index[traverser];
  const HandIndex& opp = index[o];
  check_index(own);
  check_index(opp);
  const std::vector<std::uint32_t>& own_order = table.order[traverser];
  const std::vector<std::uint32_t>& own_values = table.values[traverser];
  const std::vector<std::uint32_t>& opp_order = table.order[o];
  const std::vector<std::uint32_t>& opp_values = table.values[o];
  PLO_CHECK(own_order.size() == own_values.size() && opp_order.size() == opp_values.size());
  PLO_CHECK(out.size() <= own.keys.size());
  const std::vector<std::uint32_t>& links = same_hand[traverser];

  const double c = static_cast<double>(commit) / 100.0;
  const double p = static_cast<double>(pot) / 100.0;
  const double r = pot_rake(c, p, rake, rake_cap);
  // Equal in exact arithmetic; each is used exactly as written so that the
  // river lanes reproduce these values bit for bit.
  const double k_below = ((c + p) - r) - (p - r) * 0.5;
  const double k_tie = (p - r) * 0.5 + c;

  std::fill(out.begin(), out.end(), 0.0f);
  AccumulatorLease acc;
  std::vector<double>& sums = acc->scratch;
  sums.assign(own_order.size(), 0.0);

  // One merge over both sorted lists. At each group of equal traverser
  // values the sums hold exactly the opponent hands below it, then the ties
  // are added; the final pass sees every hand. The value of a position is
  // W x (c + P - R) + T x (P - R) / 2 - L x c, rewritten as
  // W x k_below + (W + T) x k_tie - (W + T + L) x c.
  const std::size_t n = own_order.size();
  const std::size_t m = opp_order.size();
  const auto insert_upto = [&](std::size_t& j, auto&& more) {
    for (; j < m && more(opp_values[j]); ++j) {
      const std::uint32_t h = opp_order[j];
      PLO_CHECK(h < opp_reach.size());
      if (opp_reach[h] > 0.0f) insert_hand(*acc, opp, h, static_cast<double>(opp_reach[h]));
    }
  };
  std::size_t j = 0;
  std::size_t k0 = 0;
  while (k0 < n) {
    const std::uint32_t v = own_values[k0];
    std::size_t k1 = k0 + 1;
    while (k1 < n && own_values[k1] == v) ++k1;
    insert_upto(j, [v](std::uint32_t w) { return w < v; });
    // Raw weight below for now; the identical opponent hand ties, so it is
    // not in the sums yet and needs no correction here.
    for (std::size_t k = k0; k < k1; ++k) sums[k] = disjoint_of(*acc, own, own_order[k]);
    const std::size_t j_tie = j;
    insert_upto(j, [v](std::uint32_t w) { return w == v; });
    // With no opponent hand of value v the sums are unchanged and no
    // traverser hand of the group has an identical opponent hand (it would
    // have value v), so the weight below is also the weight below or tied.
    const bool tied = j != j_tie;
    for (std::size_t k = k0; k < k1; ++k) {
      const std::uint32_t h = own_order[k];
      const double below = sums[k];
      const double upto = tied ? disjoint_of<false>(*acc, own, h) + partner_reach(links, opp_reach, h) : below;
      sums[k] = upto * k_tie + below * k_below;
    }
    k0 = k1;
  }
  insert_upto(j, [](std::uint32_t) { return true; });
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t h = own_order[k];
    PLO_CHECK(h < out.size());
    out[h] = static_cast<float>(sums[k] - (disjoint_of<false>(*acc, own, h) + partner_reach(links, opp_reach, h)) * c);
  }
}

}  // namespace plo
