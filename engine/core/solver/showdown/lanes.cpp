#include "core/solver/showdown/lanes.h"

#include <algorithm>
#include <tuple>

#include "core/fatal.h"
#include "core/solver/game.h"
#include "platform/per_thread.h"

namespace plo {

namespace {

// Four lanes side by side. f32 lanes fit one SSE register; f64 lanes take
// two, kept as a pair so that nothing depends on AVX being available.
using F4 = float __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
struct D4 {
  D2 lo, hi;
};

[[gnu::always_inline]] inline D4 operator+(D4 a, D4 b) { return {a.lo + b.lo, a.hi + b.hi}; }
[[gnu::always_inline]] inline D4 operator-(D4 a, D4 b) { return {a.lo - b.lo, a.hi - b.hi}; }
[[gnu::always_inline]] inline D4 widen(F4 x) { return {D2{x[0], x[1]}, D2{x[2], x[3]}}; }
[[gnu::always_inline]] inline F4 narrow(D4 x) {
  return F4{static_cast<float>(x.lo[0]), static_cast<float>(x.lo[1]), static_cast<float>(x.hi[0]),
            static_cast<float>(x.hi[1])};
}

// The card-removal indexes of one hand.
struct Codes {
  std::array<std::uint8_t, 4> cards;     // lowest byte of the key first
  std::array<std::uint16_t, 6> pairs;    // pair-list order
  std::array<std::uint16_t, 4> triples;  // triple-list order
};

// Card-removal sums of up to four lanes (`LANE_SUMS`), one per thread. Zero
// whenever it is not lent: each use takes out what it inserted before it
// gives the sums back (see `start` and `release`), so a small range clears a
// few entries instead of the 370 KB of pair and triple sums.
struct LaneSums {
  D4 total{};
  std::array<D4, kCardCount> cards{};
  std::vector<F4> pairs = std::vector<F4>(kPairCount, F4{});
  std::vector<F4> triples = std::vector<F4>(kTripleCap, F4{});
  // Scratch that keeps its allocation from use to use.
  std::vector<D4> below;       // per member of the current tie group
  std::vector<Codes> own;      // the codes of the traverser positions swept, read two or three times
  std::vector<F4> by_hand;     // the lanes' reaches by opponent hand
  // The codes of the hands inserted so far, while there are few enough to
  // take out one by one (`undo_limit`); past it the sums are cleared whole.
  // One more slot holds the codes of the hand being inserted.
  std::vector<Codes> inserted;
  std::size_t undo_limit = 0;
  std::size_t count = 0;  // hands inserted
  bool held = false;
};

LaneSums& this_thread_sums() { return engine::platform::per_thread<LaneSums>(); }

class LaneSumsLease {
 public:
  LaneSumsLease() : sums_(this_thread_sums()) {
    PLO_CHECK(!sums_.held);
    sums_.held = true;
  }
  ~LaneSumsLease() { sums_.held = false; }
  LaneSumsLease(const LaneSumsLease&) = delete;
  LaneSumsLease& operator=(const LaneSumsLease&) = delete;
  LaneSums& operator*() const { return sums_; }

 private:
  LaneSums& sums_;
};

[[gnu::always_inline]] inline Codes codes_of(const HandIndex& index, std::uint64_t hand) {
  PLO_CHECK(hand < index.keys.size() && hand < index.pair_index.size() && hand < index.triple_index.size());
  const std::uint32_t key = index.keys[hand];
  const auto& p = index.pair_index[hand];
  const auto& t = index.triple_index[hand];
  PLO_CHECK(((key & 0xFF) < kCardCount) & (((key >> 8) & 0xFF) < kCardCount) &
            (((key >> 16) & 0xFF) < kCardCount) & ((key >> 24) < kCardCount) & (p[0] < kPairCount) &
            (p[1] < kPairCount) & (p[2] < kPairCount) & (p[3] < kPairCount) & (p[4] < kPairCount) &
            (p[5] < kPairCount) & (t[0] < kTripleCap) & (t[1] < kTripleCap) & (t[2] < kTripleCap) &
            (t[3] < kTripleCap));
  return {{static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key >> 16),
           static_cast<std::uint8_t>(key >> 24)},
          p,
          t};
}

// Computes a hand's indexes from its packed key, so that a table that keeps
// its keys is read in table order instead of through three scattered
// records per hand. Same indexes as HandIndex::build.
struct KeyCodes {
  std::array<std::uint16_t, kCardCount> pair_base;  // c(c-1)/2
  std::array<std::uint32_t, kCardCount> live;       // live number, or a value past every index
  std::array<std::uint32_t, kCardCount> c3, c2;     // C(live, 3), C(live, 2)

  explicit KeyCodes(const LiveIndex& index) {
    for (int c = 0; c < kCardCount; ++c) {
      pair_base[c] = static_cast<std::uint16_t>(c * (c - 1) / 2);
      // A board card has no live number: 256 fails the check below.
      const std::uint32_t l = index[c] == kBoardCard ? 256u : index[c];
      live[c] = l;
      c3[c] = l * (l - 1) * (l - 2) / 6;
      c2[c] = l * (l - 1) / 2;
    }
  }

  [[gnu::always_inline]] inline Codes operator()(std::uint32_t key) const {
    const std::uint32_t a = key >> 24, b = (key >> 16) & 0xFF, c = (key >> 8) & 0xFF, d = key & 0xFF;
    // Four distinct live cards below 52: every index then lies below
    // C(52, 2) and C(52, 3).
    PLO_CHECK((a < kCardCount) & (a > b) & (b > c) & (c > d) & ((live[a] | live[b] | live[c] | live[d]) < 64u));
    Codes out;
    out.cards = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(b),
                 static_cast<std::uint8_t>(a)};
    out.pairs = {static_cast<std::uint16_t>(pair_base[c] + d), static_cast<std::uint16_t>(pair_base[b] + d),
                 static_cast<std::uint16_t>(pair_base[a] + d), static_cast<std::uint16_t>(pair_base[b] + c),
                 static_cast<std::uint16_t>(pair_base[a] + c), static_cast<std::uint16_t>(pair_base[a] + b)};
    out.triples = {static_cast<std::uint16_t>(c3[b] + c2[c] + live[d]), static_cast<std::uint16_t>(c3[a] + c2[c] + live[d]),
                   static_cast<std::uint16_t>(c3[a] + c2[b] + live[d]), static_cast<std::uint16_t>(c3[a] + c2[b] + live[c])};
    return out;
  }
};

// Lane sum (((0 + x0) + x1) + x2) + x3: a hand enters only when it is above 0.
[[gnu::always_inline]] inline bool reached(F4 x) { return (((0.0f + x[0]) + x[1]) + x[2]) + x[3] > 0.0f; }

// Written out index by index: the compiler then keeps a hand's fourteen
// indexes in registers and overlaps the loads of neighbouring hands.
[[gnu::always_inline]] inline void insert(LaneSums& s, const Codes& h, F4 x) {
  const D4 xd = widen(x);
  s.total = s.total + xd;
  D4* const cards = s.cards.data();
  cards[h.cards[0]] = cards[h.cards[0]] + xd;
  cards[h.cards[1]] = cards[h.cards[1]] + xd;
  cards[h.cards[2]] = cards[h.cards[2]] + xd;
  cards[h.cards[3]] = cards[h.cards[3]] + xd;
  F4* const pairs = s.pairs.data();
  pairs[h.pairs[0]] += x;
  pairs[h.pairs[1]] += x;
  pairs[h.pairs[2]] += x;
  pairs[h.pairs[3]] += x;
  pairs[h.pairs[4]] += x;
  pairs[h.pairs[5]] += x;
  F4* const triples = s.triples.data();
  triples[h.triples[0]] += x;
  triples[h.triples[1]] += x;
  triples[h.triples[2]] += x;
  triples[h.triples[3]] += x;
}

// A hand enters only when its lane sum is above 0. Entering zeros instead
// leaves every sum as it is (sums start at +0 and never become -0), so the
// insertion itself needs no branch, which a mix of reached and unreached
// hands would mispredict. The codes are made straight into their slot of
// `inserted` (a rejected hand leaves it to the next one).
template <class CodesAt>
[[gnu::always_inline]] inline bool insert_if_reached(LaneSums& s, CodesAt codes, std::size_t position, F4 x) {
  Codes& h = s.inserted[std::min(s.count, s.undo_limit)];
  h = codes(position);
  const bool in = reached(x);
  insert(s, h, in ? x : F4{});
  s.count += in;
  return in;
}

[[gnu::always_inline]] inline void remove(LaneSums& s, const Codes& h) {
  for (const std::uint16_t k : h.pairs) s.pairs[k] = F4{};
  for (const std::uint16_t k : h.triples) s.triples[k] = F4{};
}

// The lanes' inserted weight of the hands sharing no card with `h`, except
// that an inserted identical hand counts negatively (callers add the
// partner's reach back where they want it). The summation order is fixed:
// every lane count and every thread rounds alike.
[[gnu::always_inline]] inline D4 compatible(const LaneSums& s, const Codes& h) {
  const F4* const pairs = s.pairs.data();
  const F4* const triples = s.triples.data();
  const D4* const cards = s.cards.data();
  const F4 sp = (((((F4{} + pairs[h.pairs[0]]) + pairs[h.pairs[1]]) + pairs[h.pairs[2]]) + pairs[h.pairs[3]]) +
                 pairs[h.pairs[4]]) +
                pairs[h.pairs[5]];
  const F4 st =
      (((F4{} + triples[h.triples[0]]) + triples[h.triples[1]]) + triples[h.triples[2]]) + triples[h.triples[3]];
  const D4 q = (((s.total - cards[h.cards[0]]) - cards[h.cards[1]]) - cards[h.cards[2]]) - cards[h.cards[3]];
  return widen(sp - st) + q;
}

// Prepares the lent sums for one use. Taking out a hand costs ten scattered
// stores, clearing costs a pass over the pair sums and the triples the
// game's live cards can reach (C(live, 3), up to 22,100 of 16 bytes): hands
// are recorded for taking out while they cost less than half the clearing.
void start(LaneSums& s, const LiveIndex& live) {
  std::size_t live_count = 0;
  for (const std::uint8_t l : live) live_count += l != kBoardCard;
  const std::size_t triples = std::min<std::size_t>(triple_count_of(live_count), kTripleCap);
  s.undo_limit = (kPairCount + triples) / 20;
  if (s.inserted.size() <= s.undo_limit) s.inserted.resize(s.undo_limit + 1);
  s.count = 0;
}

// Gives the sums back zeroed, the same zeros either way.
void release(LaneSums& s, const LiveIndex& live) {
  s.total = D4{};
  s.cards.fill(D4{});
  if (s.count <= s.undo_limit) {
    for (std::size_t i = 0; i < s.count; ++i) remove(s, s.inserted[i]);
    return;
  }
  std::size_t live_count = 0;
  for (const std::uint8_t l : live) live_count += l != kBoardCard;
  const std::size_t triples = std::min<std::size_t>(triple_count_of(live_count), kTripleCap);
  std::fill(s.pairs.begin(), s.pairs.end(), F4{});
  std::fill(s.triples.begin(), s.triples.begin() + static_cast<std::ptrdiff_t>(triples), F4{});
}

// The lanes' reaches side by side, by opponent hand, over the shorter of
// `len` and each lane's length: one sequential pass per lane, so that later
// reads of a hand's four reaches are one 16-byte load.
void side_by_side(std::span<const std::span<const float>> lanes, std::size_t len, std::vector<F4>& out) {
  out.assign(len, F4{});
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    const std::size_t n = std::min(len, lanes[l].size());
    const float* from = lanes[l].data();
    for (std::size_t j = 0; j < n; ++j) out[j][l] = from[j];
  }
}

// Hand codes of a table's positions: from the keys the table keeps, or
// through the hand index.
struct FromKeys {
  const KeyCodes& codes;
  const std::uint32_t* keys;
  [[gnu::always_inline]] inline Codes operator()(std::size_t k) const { return codes(keys[k]); }
};

struct FromIndex {
  const HandIndex& index;
  const std::uint32_t* order;
  [[gnu::always_inline]] inline Codes operator()(std::size_t k) const { return codes_of(index, order[k]); }
};

// The lanes' reaches of the opponent hand at a table position, and of the
// same-hand partner of the traverser hand at a table position (zeros
// without one). Both read the side-by-side reaches; showdown_lanes has
// checked every index.
struct OppReach {
  const F4* by_hand;
  const std::uint32_t* order;
  [[gnu::always_inline]] inline F4 operator()(std::size_t j) const { return by_hand[order[j]]; }
};

struct PartnerReach {
  const F4* by_hand;
  const std::uint32_t* order;
  const std::uint32_t* links;
  [[gnu::always_inline]] inline F4 operator()(std::size_t k) const {
    const std::uint32_t partner = links[order[k]];
    return partner == kNoHand ? F4{} : by_hand[partner];
  }
};

// The sorted sweep of showdown_lanes over one table, for the traverser's
// positions [begin, end).
// Writes the first A lanes of `x` at entry k of rows of n floats.
template <std::size_t A>
[[gnu::always_inline]] inline void put_lanes(float* rows, std::size_t n, std::size_t k, F4 x) {
  for (std::size_t l = 0; l < A; ++l) rows[l * n + k] = x[l];
}

// A is the lane count: as a constant, each hand's results are written
// without a loop, which took about a tenth of a sweep's instructions. Kept
// out of line: inlined into its caller, the loop ran about 5 % slower.
template <std::size_t A, class OwnCodes, class OppCodes>
[[gnu::noinline]] void sweep(LaneSums& s, const LiveIndex& live, std::span<const std::uint32_t> own_values,
           std::span<const std::uint32_t> opp_values, OwnCodes own_codes, OppCodes opp_codes,
           OppReach by_position, PartnerReach partners, std::size_t begin, std::size_t end,
           std::span<float> out) {
  const std::size_t n = own_values.size(), m = opp_values.size();
  float* const masses = out.data();
  float* const sums = out.data() + A * n;
  start(s, live);

  // One merge over both sorted lists. Before a group of equal traverser
  // values is scored, exactly the opponent hands below it are in the sums,
  // always inserted in list order; then its ties go in. A range that starts
  // inside a group sees the same sums there as a sweep from the start. Per
  // traverser hand: two or three constant-time queries, each for all four
  // lanes at once.
  // Each traverser hand's codes are made once, then read by its queries
  // before and after its ties and by its mass at the end.
  if (s.own.size() < end - begin) s.own.resize(end - begin);
  Codes* const own = s.own.data();
  std::size_t j = 0;
  for (std::size_t k0 = begin; k0 < end;) {
    const std::uint32_t v = own_values[k0];
    std::size_t k1 = k0 + 1;
    while (k1 < end && own_values[k1] == v) ++k1;
    for (; j < m && opp_values[j] < v; ++j) insert_if_reached(s, opp_codes, j, by_position(j));
    s.below.resize(k1 - k0);
    // No same-hand term: the identical hand ties and is not in yet.
    for (std::size_t k = k0; k < k1; ++k) {
      own[k - begin] = own_codes(k);
      s.below[k - k0] = compatible(s, own[k - begin]);
    }
    bool tie = false;
    for (; j < m && opp_values[j] == v; ++j) {
      tie |= insert_if_reached(s, opp_codes, j, by_position(j));
    }
    for (std::size_t k = k0; k < k1; ++k) {
      const D4 below = s.below[k - k0];
      // Without an inserted tie the weight below is also the weight up to
      // and including ties: the same-hand partner would have tied.
      const D4 upto = tie ? compatible(s, own[k - begin]) + widen(partners(k)) : below;
      const F4 sum = narrow(below + upto);
      put_lanes<A>(sums, n, k, sum);
    }
    k0 = k1;
  }
  for (; j < m; ++j) insert_if_reached(s, opp_codes, j, by_position(j));
  for (std::size_t k = begin; k < end; ++k) {
    const F4 mass = narrow(compatible(s, own[k - begin]) + widen(partners(k)));
    put_lanes<A>(masses, n, k, mass);
  }

  release(s, live);
}

}  // namespace

void showdown_lanes(const ShowdownTable& table, std::uint64_t traverser, const LaneHands& hands,
                    std::span<const std::span<const float>> lanes, std::vector<float>& out) {
  PLO_CHECK(traverser <= 1);
  const std::size_t n = table.order[traverser].size();
  out.resize(2 * lanes.size() * n);
  showdown_lanes_part(table, traverser, hands, lanes, 0, n, out);
}

void showdown_lanes_part(const ShowdownTable& table, std::uint64_t traverser, const LaneHands& hands,
                         std::span<const std::span<const float>> lanes, std::size_t begin, std::size_t end,
                         std::span<float> out) {
  PLO_CHECK(traverser <= 1);
  const std::size_t a = lanes.size();
  PLO_CHECK(a >= 1 && a <= kLanes);
  const std::uint64_t t = traverser, o = 1 - traverser;
  const std::vector<std::uint32_t>& own_order = table.order[t];
  const std::vector<std::uint32_t>& opp_order = table.order[o];
  const std::size_t n = own_order.size(), m = opp_order.size();
  PLO_CHECK(table.values[t].size() == n && table.values[o].size() == m);
  PLO_CHECK(begin <= end && end <= n && out.size() == 2 * a * n);
  const std::vector<std::uint32_t>& links = hands.same_hand[t];
  // Every lane must cover every opponent hand the table lists.
  const std::size_t reach_len = lanes[0].size();
  for (const std::span<const float> lane : lanes) PLO_CHECK(lane.size() == reach_len);

  LaneSumsLease lease;
  LaneSums& s = *lease;
  side_by_side(lanes, reach_len, s.by_hand);
  for (std::size_t j = 0; j < m; ++j) PLO_CHECK(opp_order[j] < reach_len);
  for (std::size_t k = begin; k < end; ++k) {
    PLO_CHECK(own_order[k] < links.size());
    PLO_CHECK(links[own_order[k]] == kNoHand || links[own_order[k]] < reach_len);
  }
  const OppReach by_position{s.by_hand.data(), opp_order.data()};
  const PartnerReach partners{s.by_hand.data(), own_order.data(), links.data()};

  const auto run = [&](auto own_codes, auto opp_codes) {
    const auto args = std::forward_as_tuple(s, hands.live, table.values[t], table.values[o], own_codes, opp_codes,
                                            by_position, partners, begin, end, out);
    switch (a) {
      case 1: return std::apply(sweep<1, decltype(own_codes), decltype(opp_codes)>, args);
      case 2: return std::apply(sweep<2, decltype(own_codes), decltype(opp_codes)>, args);
      case 3: return std::apply(sweep<3, decltype(own_codes), decltype(opp_codes)>, args);
      default: return std::apply(sweep<4, decltype(own_codes), decltype(opp_codes)>, args);
    }
  };
  if (table.keys) {
    PLO_CHECK((*table.keys)[t].size() == n && (*table.keys)[o].size() == m);
    const KeyCodes from_key(hands.live);
    run(FromKeys{from_key, (*table.keys)[t].data()}, FromKeys{from_key, (*table.keys)[o].data()});
  } else {
    run(FromIndex{hands.index[t], own_order.data()}, FromIndex{hands.index[o], opp_order.data()});
  }
}

void fold_lanes(std::uint64_t traverser, const LaneHands& hands, std::span<const std::span<const float>> lanes,
                std::vector<float>& out) {
  PLO_CHECK(traverser <= 1);
  const std::size_t a = lanes.size();
  PLO_CHECK(a >= 1 && a <= kLanes);
  const std::uint64_t t = traverser, o = 1 - traverser;
  const HandIndex& own = hands.index[t];
  const HandIndex& opp = hands.index[o];
  const std::vector<std::uint32_t>& links = hands.same_hand[t];
  const std::size_t n = own.keys.size();
  const std::size_t m = lanes[0].size();
  PLO_CHECK(links.size() >= n);

  out.resize(a * n);  // every entry is written below
  LaneSumsLease lease;
  LaneSums& s = *lease;
  side_by_side(lanes, m, s.by_hand);
  start(s, hands.live);
  const auto opp_codes = [&](std::size_t j) { return codes_of(opp, j); };
  for (std::size_t j = 0; j < m; ++j) insert_if_reached(s, opp_codes, j, s.by_hand[j]);
  for (std::size_t h = 0; h < n; ++h) {
    D4 x = compatible(s, codes_of(own, h));
    const std::uint32_t partner = links[h];
    if (partner != kNoHand) {
      PLO_CHECK(partner < m);
      x = x + widen(s.by_hand[partner]);
    }
    const F4 mass = narrow(x);
    for (std::size_t l = 0; l < a; ++l) out[l * n + h] = mass[l];
  }
  release(s, hands.live);
}

std::vector<float> Game::showdown_lanes(const ShowdownTable& table, std::uint64_t traverser,
                                        std::span<const std::span<const float>> lanes) const {
  std::vector<float> out;
  plo::showdown_lanes(table, traverser, LaneHands{hand_index, same_hand, live_index}, lanes, out);
  return out;
}

// ---------------------------------------------------------------------------
// Batch

std::span<const float> Batch::reach(std::uint32_t lane) const {
  PLO_CHECK(lane < flags.size());
  return reaches[lane];
}

std::span<float> Batch::reach(std::uint32_t lane) {
  PLO_CHECK(lane < flags.size());
  return reaches[lane];
}

std::uint32_t Batch::open_lane() {
  const std::size_t lane = flags.size();
  if (reaches.size() <= lane) reaches.resize(lane + 1);
  reaches[lane].resize(reach_len);
  flags.push_back(0);
  return static_cast<std::uint32_t>(lane);
}

void Batch::drop_last_lane() {
  PLO_CHECK(!flags.empty());
  flags.pop_back();
}

void Batch::clear(std::size_t reach_length) {
  reach_len = reach_length;
  flags.clear();
  terminals.clear();
  skips.clear();
  slots.clear();
  widths.clear();
  showdown.clear();
  groups = 0;
  listed.clear();
}

Batch::Mass Batch::mass(std::uint32_t lane) const {
  PLO_CHECK(lane < slots.size());
  const auto [g, i] = slots[lane];
  PLO_CHECK(g < groups);
  const std::size_t w = widths[g];
  const bool f = showdown[g] != 0;
  const std::vector<float>& r = results[g];
  const std::size_t n = r.size() / (w << (f ? 1 : 0));
  PLO_CHECK(i < w);
  return {{r.data() + i * n, n}, f};
}

std::span<const float> Batch::sums(std::uint32_t lane) const {
  PLO_CHECK(lane < slots.size());
  const auto [g, i] = slots[lane];
  PLO_CHECK(g < groups && showdown[g] != 0);
  const std::size_t w = widths[g];
  const std::vector<float>& r = results[g];
  const std::size_t n = r.size() / (2 * w);
  PLO_CHECK(i < w);
  return {r.data() + (w + i) * n, n};
}

}  // namespace plo
