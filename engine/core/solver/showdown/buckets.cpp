#include "core/solver/showdown/buckets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/fatal.h"
#include "platform/per_thread.h"

namespace plo {

namespace {

constexpr std::uint32_t kPairSlots = 2048;

// Card-removal sums of one opponent reach vector, in the precision of the
// four-wide showdown lanes (totals and cards f64, pairs and triples f32) so
// that a lane's masses and showdown sums come out bit for bit the same as
// one column of a four-lane pass.
struct LaneScratch {
  double total = 0.0;
  std::array<double, 64> cards{};  // by card code; codes are checked below 64
  // Two-card indexes stay below 1,326; the spare entries up to 2,048 let
  // the index check be one OR of the six indexes.
  std::vector<float> pairs = std::vector<float>(kPairSlots, 0.0f);
  std::vector<float> triples = std::vector<float>(kTripleCap, 0.0f);
  std::uint32_t triples_end = 0;  // every triple at or above is zero
  std::vector<double> below;      // per member of the current tie group
  bool held = false;

  void clear() {
    total = 0.0;
    cards.fill(0.0);
    std::fill(pairs.begin(), pairs.end(), 0.0f);
    std::fill(triples.begin(), triples.begin() + triples_end, 0.0f);
    triples_end = 0;
  }
};

// This thread's scratch, held exclusively for the lease's life.
class LaneLease {
 public:
  LaneLease() : scratch_(slot()) {
    PLO_CHECK(!scratch_.held);
    scratch_.held = true;
    scratch_.clear();
  }
  ~LaneLease() { scratch_.held = false; }
  LaneLease(const LaneLease&) = delete;
  LaneLease& operator=(const LaneLease&) = delete;

  LaneScratch& operator*() const { return scratch_; }

 private:
  static LaneScratch& slot() { return engine::platform::per_thread<LaneScratch>(); }
  LaneScratch& scratch_;
};

// The card-removal indexes of one hand, copied from HandIndex into table
// order once per table and player, so that the sweep, which reads them two
// or three times per hand, walks one contiguous array instead of three
// scattered records each time.
struct HandCodes {
  std::array<Card, 4> cards;             // lowest byte of the key first
  std::array<std::uint16_t, 6> pairs;    // pair-list order
  std::array<std::uint16_t, 4> triples;  // triple-list order
};

// Player p's codes in the order of `table`'s list, into `out`.
void gather_codes(const ShowdownTable& table, int p, const HandIndex& index, std::vector<HandCodes>& out) {
  const std::vector<std::uint32_t>& order = table.order[p];
  out.resize(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t hand = order[k];
    PLO_CHECK(hand < index.keys.size() && hand < index.pair_index.size() && hand < index.triple_index.size());
    const std::uint32_t key = index.keys[hand];
    const auto& pairs = index.pair_index[hand];
    const auto& triples = index.triple_index[hand];
    const std::uint32_t pairs_or = pairs[0] | pairs[1] | pairs[2] | pairs[3] | pairs[4] | pairs[5];
    const std::uint32_t triples_max = std::max(std::max(triples[0], triples[1]), std::max(triples[2], triples[3]));
    // Cards below 64 and pair indexes below 2,048 are what the sums can hold.
    PLO_CHECK(((key & 0xC0C0C0C0u) == 0) & (pairs_or < kPairSlots) & (triples_max < kTripleCap));
    out[k] = {{static_cast<Card>(key), static_cast<Card>(key >> 8), static_cast<Card>(key >> 16),
               static_cast<Card>(key >> 24)},
              pairs,
              triples};
  }
}

// Positive reach only: a hand of weight 0 adds nothing and is left out.
[[gnu::always_inline]] inline void insert(LaneScratch& s, const HandCodes& h, float reach) {
  if (!(reach > 0.0f)) return;
  const double x = reach;
  s.total += x;
  for (const Card c : h.cards) s.cards[c] += x;
  for (const std::uint16_t k : h.pairs) s.pairs[k] += reach;
  for (const std::uint16_t k : h.triples) {
    s.triples[k] += reach;
    s.triples_end = std::max(s.triples_end, std::uint32_t{k} + 1u);
  }
}

// Inserted weight of the hands sharing no card with `h`, by inclusion and
// exclusion, except that an inserted identical hand counts as -reach (the
// caller adds the partner's reach back where it wants the same-hand term).
// The summation order is fixed so that every thread rounds alike.
[[gnu::always_inline]] inline double compatible(const LaneScratch& s, const HandCodes& h) {
  float pairs = 0.0f;
  for (const std::uint16_t k : h.pairs) pairs += s.pairs[k];
  float triples = 0.0f;
  for (const std::uint16_t k : h.triples) triples += s.triples[k];
  double q = s.total;
  for (const Card c : h.cards) q -= s.cards[c];
  return static_cast<double>(pairs - triples) + q;
}

// What a single-lane pass reads besides its table: the same-hand links and
// both players' codes in table order (gather_codes).
struct LaneInputs {
  const std::array<std::vector<std::uint32_t>, 2>& same_hand;
  const std::array<std::vector<HandCodes>, 2>& codes;
};

// One showdown lane over `table` for traverser `t` against the opponent
// reach `reach`: out[k] = the compatible opponent weight (mass) of the hand
// at position k of t's list, out[n + k] = 2 x (weight it beats) + (weight it
// ties). `out` is resized to 2n; its allocation is reused from call to call.
void single_lane(const ShowdownTable& table, int t, std::span<const float> reach, const LaneInputs& game,
                 std::vector<float>& out) {
  const int o = 1 - t;
  const std::vector<std::uint32_t>& mine = table.order[t];
  const std::vector<std::uint32_t>& mine_values = table.values[t];
  const std::vector<std::uint32_t>& theirs = table.order[o];
  const std::vector<std::uint32_t>& their_values = table.values[o];
  const std::size_t n = mine.size();
  const std::size_t m = theirs.size();
  PLO_CHECK(mine_values.size() == n && their_values.size() == m);
  const std::vector<HandCodes>& my_codes = game.codes[t];
  const std::vector<HandCodes>& their_codes = game.codes[o];
  PLO_CHECK(my_codes.size() == n && their_codes.size() == m);
  out.assign(2 * n, 0.0f);

  const auto opponent_reach = [&](std::uint32_t hand) {
    PLO_CHECK(hand < reach.size());
    return reach[hand];
  };
  const auto partner_reach = [&](std::uint32_t hand) -> double {
    PLO_CHECK(hand < game.same_hand[t].size());
    const std::uint32_t partner = game.same_hand[t][hand];
    return partner == kNoHand ? 0.0 : static_cast<double>(opponent_reach(partner));
  };

  LaneLease lease;
  LaneScratch& s = *lease;
  const auto insert_at = [&](std::size_t j) { insert(s, their_codes[j], opponent_reach(theirs[j])); };
  const auto compatible_at = [&](std::size_t k) { return compatible(s, my_codes[k]); };

  // One pass over both sorted lists: before a group of equal value is
  // scored, exactly the opponent hands below it are inserted.
  std::size_t j = 0;
  for (std::size_t k0 = 0; k0 < n;) {
    const std::uint32_t v = mine_values[k0];
    std::size_t k1 = k0;
    while (k1 < n && mine_values[k1] == v) ++k1;

    for (; j < m && their_values[j] < v; ++j) insert_at(j);
    s.below.resize(k1 - k0);
    for (std::size_t k = k0; k < k1; ++k) s.below[k - k0] = compatible_at(k);
    bool tie = false;
    for (; j < m && their_values[j] == v; ++j) {
      tie = tie || opponent_reach(theirs[j]) > 0.0f;
      insert_at(j);
    }
    for (std::size_t k = k0; k < k1; ++k) {
      const double below = s.below[k - k0];
      // Without an inserted tie the weight below is also the weight up to
      // and including ties (the identical hand, which ties, has no reach).
      const double upto = tie ? compatible_at(k) + partner_reach(mine[k]) : below;
      out[n + k] = static_cast<float>(below + upto);
    }
    k0 = k1;
  }
  for (; j < m; ++j) insert_at(j);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(compatible_at(k) + partner_reach(mine[k]));
}

void check_cards(const BucketSource& source, Card turn, Card river) {
  PLO_CHECK(source.flop.size() == 3);
  PLO_CHECK(turn < kCardCount && river < kCardCount && turn != river);
  for (const Card c : source.flop) PLO_CHECK(c != turn && c != river);
}

bool on_flop(const BucketSource& source, Card c) {
  return std::find(source.flop.begin(), source.flop.end(), c) != source.flop.end();
}

// Each hand its own row; kNoBucket for hands holding a dealt card.
std::vector<std::uint32_t> exact_rows(const Range& range, CardSet dealt) {
  std::vector<std::uint32_t> rows(range.size(), kNoBucket);
  for (std::size_t h = 0; h < range.size(); ++h)
    if (!(hand_mask(range.hands[h]) & dealt)) rows[h] = static_cast<std::uint32_t>(h);
  return rows;
}

// Floats in IEEE total order (-0 before +0); spreads are never NaN.
std::int32_t total_order(float x) {
  const std::int32_t bits = std::bit_cast<std::int32_t>(x);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

struct TurnRecord {
  std::uint32_t strength;
  float spread;
  std::uint32_t hand;
};

// Splits each strength group into thirds of its range weight by spread.
void assign_thirds(std::vector<TurnRecord>& records, const Range& range, std::vector<std::uint32_t>& buckets) {
  // Ties are ordered by hand so the running sums below never depend on
  // the sort's own order.
  std::sort(records.begin(), records.end(), [](const TurnRecord& a, const TurnRecord& b) {
    if (a.strength != b.strength) return a.strength < b.strength;
    const std::int32_t sa = total_order(a.spread), sb = total_order(b.spread);
    if (sa != sb) return sa < sb;
    return a.hand < b.hand;
  });
  for (std::size_t begin = 0; begin < records.size();) {
    const std::uint32_t k = records[begin].strength;
    std::size_t end = begin;
    double total = 0.0;
    for (; end < records.size() && records[end].strength == k; ++end) total += range.weights[records[end].hand];

    constexpr float kUnset = std::numeric_limits<float>::infinity();
    float u0 = kUnset, u1 = kUnset;
    bool have0 = false, have1 = false;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
      sum += range.weights[records[i].hand];
      if (!have0 && sum >= total / 3.0) {
        u0 = records[i].spread;
        have0 = true;
      }
      if (!have1 && sum >= 2.0 * total / 3.0) {
        u1 = records[i].spread;
        have1 = true;
      }
    }
    // A hand that ties a threshold stays in the lower third.
    for (std::size_t i = begin; i < end; ++i) {
      const float spread = records[i].spread;
      buckets[records[i].hand] = 3 * k + (spread > u0 ? 1u : 0u) + (spread > u1 ? 1u : 0u);
    }
    begin = end;
  }
}

}  // namespace

std::uint32_t strength_bucket(std::span<const float> boundaries, float value) {
  PLO_CHECK(!boundaries.empty());
  const auto below = std::lower_bound(boundaries.begin(), boundaries.end(), value) - boundaries.begin();
  return static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(below, std::ssize(boundaries) - 1));
}

const HandBuckets& turn_buckets(const BucketSource& source, Card turn, BuildCount* count) {
  PLO_CHECK(turn < kCardCount);
  return source.abstraction.turn_buckets[turn].get([&] { return build_turn_buckets(source, turn, count); });
}

HandBuckets build_turn_buckets(const BucketSource& source, Card turn, BuildCount* count) {
  PLO_CHECK(turn < kCardCount && source.flop.size() == 3 && !on_flop(source, turn));
  const Abstraction& abstraction = source.abstraction;
  const std::array<Range, 2>& ranges = source.ranges;
  HandBuckets buckets;
  if (abstraction.config.buckets == 0 || abstraction.config.turn_exact) {
    for (int p = 0; p < 2; ++p) buckets[p] = exact_rows(ranges[p], card_bit(turn));
    return buckets;
  }

  // Per hand: sum of river equities and of their squares, each river
  // weighted by the opponent weight the hand meets there, and that weight.
  std::array<std::vector<double>, 2> s1, s2, w;
  for (int p = 0; p < 2; ++p) {
    s1[p].assign(ranges[p].size(), 0.0);
    s2[p].assign(ranges[p].size(), 0.0);
    w[p].assign(ranges[p].size(), 0.0);
  }
  std::array<std::vector<HandCodes>, 2> codes;
  const LaneInputs lanes{source.same_hand, codes};
  std::vector<float> lane;
  // Rivers ascending and positions in table order: the sums, and so the
  // buckets, are the same whichever thread builds them.
  for (int r = 0; r < kCardCount; ++r) {
    const Card river = static_cast<Card>(r);
    if (river == turn || on_flop(source, river)) continue;
    const ShowdownTable table = river_table(source, turn, river, false);
    for (int p = 0; p < 2; ++p) gather_codes(table, p, source.hand_index[p], codes[p]);
    for (int p = 0; p < 2; ++p) {
      single_lane(table, p, ranges[1 - p].weights, lanes, lane);
      const std::size_t n = table.order[p].size();
      for (std::size_t i = 0; i < n; ++i) {
        const float mass = lane[i];
        if (!(mass > 0.0f)) continue;
        const std::uint32_t h = table.order[p][i];
        PLO_CHECK(h < w[p].size());
        const double v = 0.5 * static_cast<double>(lane[n + i]);
        s1[p][h] += v;
        s2[p][h] += v * v / static_cast<double>(mass);
        w[p][h] += static_cast<double>(mass);
      }
    }
    if (count != nullptr && count->progress != nullptr) {
      count->progress->add(count->per_river);
      count->added += count->per_river;
    }
  }

  std::vector<TurnRecord> records;
  for (int p = 0; p < 2; ++p) {
    const Range& range = ranges[p];
    buckets[p].assign(range.size(), kNoBucket);
    records.clear();
    for (std::size_t h = 0; h < range.size(); ++h) {
      if (hand_mask(range.hands[h]) & card_bit(turn)) continue;
      double mean = 0.0, variance = 0.0;
      if (w[p][h] > 0.0) {
        mean = s1[p][h] / w[p][h];
        variance = std::max(s2[p][h] / w[p][h] - mean * mean, 0.0);
      }
      // The swing relative to the largest a hand of this mean could have.
      const double scale = (1.0 - mean) * mean;
      const float spread = scale > 1e-9 ? static_cast<float>(std::min(std::sqrt(variance / scale), 1.0)) : 0.0f;
      records.push_back({strength_bucket(abstraction.boundaries, static_cast<float>(mean)), spread,
                         static_cast<std::uint32_t>(h)});
    }
    assign_thirds(records, range, buckets[p]);
  }
  return buckets;
}

ShowdownTable river_table(const BucketSource& source, Card turn, Card river, bool keep_keys) {
  check_cards(source, turn, river);
  const std::array<Card, 4> four{source.flop[0], source.flop[1], source.flop[2], turn};
  const BoardEval& turn_eval =
      source.abstraction.turn_evals[turn].get([&] { return source.abstraction.flop_eval.extend(four); });
  const std::array<Card, 5> five{four[0], four[1], four[2], turn, river};
  const BoardEval eval = turn_eval.extend(five);
  CardSet board = 0;
  for (const Card c : five) board |= card_bit(c);
  return ShowdownTable::scored(eval, source.ranges, source.hand_index, board, keep_keys);
}

RiverData river_data(const BucketSource& source, Card turn, Card river, bool keep_keys) {
  RiverData data{river_table(source, turn, river, keep_keys), {}};
  const std::vector<float>& boundaries = source.abstraction.boundaries;
  std::array<std::vector<HandCodes>, 2> codes;
  if (!boundaries.empty())
    for (int p = 0; p < 2; ++p) gather_codes(data.table, p, source.hand_index[p], codes[p]);
  const LaneInputs lanes{source.same_hand, codes};
  std::vector<float> lane;
  for (int p = 0; p < 2; ++p) {
    const std::vector<std::uint32_t>& order = data.table.order[p];
    std::vector<std::uint32_t>& buckets = data.buckets[p];
    buckets.assign(source.ranges[p].size(), kNoBucket);
    if (boundaries.empty()) {
      for (const std::uint32_t h : order) {
        PLO_CHECK(h < buckets.size());
        buckets[h] = h;
      }
      continue;
    }
    single_lane(data.table, p, source.ranges[1 - p].weights, lanes, lane);
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
      const float mass = lane[i];
      const float equity = mass > 0.0f ? lane[n + i] / (2.0f * mass) : 0.0f;
      PLO_CHECK(order[i] < buckets.size());
      buckets[order[i]] = strength_bucket(boundaries, equity);
    }
  }
  return data;
}

}  // namespace plo
