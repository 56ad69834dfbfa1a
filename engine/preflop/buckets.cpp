/*
 * Sorts boards into groups and four-card hands into small bucket numbers for each street, at a
 * resolution set by a Grain that is read from JSON and range-checked. BoardData::build samples
 * random hands from a generator seeded by the board's cards, turns the sorted strengths into cut
 * points and works out the group numbers; BoardData::hand then places one hand against that stored
 * data. StreetBuckets does the hand part for a single turn or river board. Because the samples
 * share one generator state, adding, dropping or reordering draws changes the later ones and so
 * the buckets.
 */
#include "preflop/buckets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "core/eval.h"
#include "core/random.h"
#include "preflop/showdown.h"
#include "preflop/tables.h"

namespace plo::preflop {

// ---- Grain records -----------------------------------------------------------

namespace {

// Accepts a texture either as "small" or as {"small": null}. The position of the name in names is
// cast straight to the enum, so each name table must follow the order of its enumerators. The out
// value is written only on success.
template <class E, std::size_t N>
Status read_texture(const json::Value& v, const std::array<std::string_view, N>& names,
                    std::initializer_list<std::string_view> variants, E& out) {
  std::string_view name;
  json::Position at;
  const json::Value* unit = nullptr;
  if (v.kind == json::Kind::string) {
    name = v.text;
    at = v.end;
  } else if (const json::Member* repeat = json::skipped_repeat(v)) {
    return json::duplicate_field(*repeat);
  } else if (v.kind == json::Kind::object && json::written_members(v) == 1) {
    if (v.members.empty()) {
      // A name no reader looks for was skipped unbuilt: {"huge": null}.
      const auto skipped = json::first_skipped(v);
      PLO_CHECK(skipped.has_value());
      name = skipped->name;
      at = skipped->end;
    } else {
      name = v.members[0].key;
      at = v.members[0].key_end;
      unit = &v.members[0].value;
    }
  } else {
    return json::invalid_type(v, "string or map");
  }
  // The name first, then its value: a skipped name's value was not built.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) {
      if (unit != nullptr && unit->kind != json::Kind::null) return json::invalid_type(*unit, "unit variant");
      out = static_cast<E>(i);
      return ok();
    }
  return json::unknown_variant(name, variants, at);
}

constexpr std::array<std::string_view, 2> kFlopNames{"small", "perfect"};
constexpr std::array<std::string_view, 4> kTurnNames{"none", "small", "medium", "large"};
constexpr std::array<std::string_view, 3> kRiverNames{"none", "small", "large"};

// Any key other than the first four lands in river_strength, so callers must pass only the five
// field names.
Status read_grade_field(std::string_view key, const json::Value& x, Grades& g) {
  if (key == "flop") return read_texture(x, kFlopNames, {"small", "perfect"}, g.flop);
  if (key == "turn") return read_texture(x, kTurnNames, {"none", "small", "medium", "large"}, g.turn);
  if (key == "river") return read_texture(x, kRiverNames, {"none", "small", "large"}, g.river);
  if (key == "strength") return json::read(x, g.strength);
  return json::read(x, g.river_strength);
}

}  // namespace

// Takes an object or a five-element array in the order of kFields. Array items are read before the
// length is checked, so a bad item is reported ahead of a wrong count, and a sixth item is never
// read. Reading into a local leaves out untouched on failure.
Status read(const json::Value& v, Grades& out) {
  Grades g;
  static constexpr std::string_view kFields[] = {"flop", "turn", "river", "strength", "riverStrength"};
  if (v.kind == json::Kind::array) {
    for (std::size_t i = 0; i < v.items.size() && i < 5; ++i)
      if (Status st = read_grade_field(kFields[i], v.items[i], g); !st) return st;
    if (v.items.size() != 5) return json::invalid_length(v, "struct Grades with 5 elements");
    out = g;
    return ok();
  }
  Status st = json::read_object(v, "struct Grades", {"flop", "turn", "river", "strength", "riverStrength"},
                                {"flop", "turn", "river", "strength", "riverStrength"},
                                [&](std::string_view key, const json::Value& x) { return read_grade_field(key, x, g); });
  if (!st) return st;
  out = g;
  return ok();
}

// The three plain kinds may be a bare string or a single member with a null value, while graded
// must carry its Grades. As with Grades, out changes only when everything has been read.
Status read(const json::Value& v, Grain& out) {
  auto unit = [&](std::string_view name, Grain& g) -> bool {
    if (name == "coarse") g.kind = Grain::Kind::kCoarse;
    else if (name == "fine") g.kind = Grain::Kind::kFine;
    else if (name == "equity") g.kind = Grain::Kind::kEquity;
    else return false;
    return true;
  };
  Grain g;
  if (v.kind == json::Kind::string) {
    if (unit(v.text, g)) {
      out = g;
      return ok();
    }
    // The name is known but its grades are missing, so the error concerns the type and not an
    // unknown variant.
    if (v.text == "graded") return json::invalid_type(v, "newtype variant");
    return json::unknown_variant(v.text, {"coarse", "fine", "equity", "graded"}, v.end);
  }
  if (const json::Member* repeat = json::skipped_repeat(v)) return json::duplicate_field(*repeat);
  if (v.kind != json::Kind::object || json::written_members(v) != 1) return json::invalid_type(v, "enum Grain");
  if (v.members.empty()) {
    // A name no reader looks for was skipped unbuilt: {"huge": null}.
    const auto skipped = json::first_skipped(v);
    PLO_CHECK(skipped.has_value());
    return json::unknown_variant(skipped->name, {"coarse", "fine", "equity", "graded"}, skipped->end);
  }
  const json::Member& m = v.members[0];
  if (unit(m.key, g)) {
    if (m.value.kind != json::Kind::null) return json::invalid_type(m.value, "unit variant");
  } else if (m.key == "graded") {
    g.kind = Grain::Kind::kGraded;
    if (Status st = read(m.value, g.grades); !st) return st;
  } else {
    return json::unknown_variant(m.key, {"coarse", "fine", "equity", "graded"}, m.key_end);
  }
  out = g;
  return ok();
}

// Writes the plain kinds as bare strings and graded as an object with one member, both of which
// read accepts. The name tables are shared with the reader, so the two directions cannot drift
// apart.
void write_json(json::Writer& w, const Grain& g) {
  switch (g.kind) {
    case Grain::Kind::kCoarse: w.string("coarse"); return;
    case Grain::Kind::kFine: w.string("fine"); return;
    case Grain::Kind::kEquity: w.string("equity"); return;
    case Grain::Kind::kGraded: break;
  }
  w.begin_object();
  w.key("graded");
  w.begin_object();
  w.key("flop");
  w.string(kFlopNames[static_cast<int>(g.grades.flop)]);
  w.key("turn");
  w.string(kTurnNames[static_cast<int>(g.grades.turn)]);
  w.key("river");
  w.string(kRiverNames[static_cast<int>(g.grades.river)]);
  w.key("strength");
  w.u64(g.grades.strength);
  w.key("riverStrength");
  w.u64(g.grades.river_strength);
  w.end_object();
  w.end_object();
}

// The limits keep buckets within one byte. With 28 levels the highest flop or turn bucket is 27 *
// 9 + 2 * 3 + 2 = 251, and with 128 river levels it is 127 * 2 + 1 = 255.
Status check_grain(const Grain& g) {
  if (g.kind != Grain::Kind::kGraded) return ok();
  const Grades& d = g.grades;
  if (d.strength < 1 || d.strength > 28 || d.river_strength < 1 || d.river_strength > 128)
    return fail("Graded strength levels go from 1 to 28 on the flop and turn and from 1 to 128 on the river.");
  return ok();
}

// Gives groups, buckets and strength levels, each for flop, turn and river. These must match the
// packing in BoardData::build and BoardData::hand: fine has 14 levels * 9 = 126 flop buckets,
// equity 30 * 4 = 120, and the 2400 river groups are 12 * 5 * 5 * 8.
GrainCounts grain_counts(const Grain& g) {
  switch (g.kind) {
    case Grain::Kind::kCoarse: return {{12, 48, 192}, {72, 72, 32}, {12, 12, 32}};
    case Grain::Kind::kFine: return {{1755, 8775, 2400}, {126, 126, 60}, {14, 14, 30}};
    case Grain::Kind::kEquity: return {{1755, 8775, 2400}, {120, 120, 60}, {30, 30, 30}};
    case Grain::Kind::kGraded: break;
  }
  const Grades& d = g.grades;
  // Indexed by the enum value. A street without texture has one group, small turns have 12 * 5 =
  // 60 and medium ones 12 * 16 * 5 = 960.
  static constexpr std::uint32_t kTurnGroups[] = {1, 60, 960, 8775};
  static constexpr std::uint32_t kRiverGroups[] = {1, 200, 2400};
  return {{d.flop == FlopTexture::kSmall ? 12u : 1755u, kTurnGroups[static_cast<int>(d.turn)],
           kRiverGroups[static_cast<int>(d.river)]},
          {d.strength * 9u, d.strength * 9u, d.river_strength * 2u},
          {d.strength, d.strength, d.river_strength}};
}

// ---- Building blocks ----------------------------------------------------------

Card draw_card(std::uint64_t& state) { return static_cast<Card>(splitmix_next(state) % 52); }

namespace {

// The ten straights as sets of rank bits, with bit 0 the lowest rank and bit 12 the ace. The first
// entry is the ace-low straight, which is why its bits are not adjacent.
constexpr std::uint16_t kWindows[10] = {0x100F, 0x001F, 0x003E, 0x007C, 0x00F8,
                                        0x01F0, 0x03E0, 0x07C0, 0x0F80, 0x1F00};

std::uint16_t rank_set(std::span<const Card> cards) {
  std::uint16_t s = 0;
  for (Card c : cards) s |= static_cast<std::uint16_t>(1u << rank_of(c));
  return s;
}

// True when some straight contains at least k of the given ranks. For k = 3 this means that two
// hole cards could complete a straight.
bool window_holds(std::uint16_t ranks, int k) {
  for (std::uint16_t w : kWindows)
    if (std::popcount(static_cast<unsigned>(w & ranks)) >= k) return true;
  return false;
}

// Midrank of v among ascending samples: (below + at or below) / 2.
template <class T>
double midrank(std::span<const T> sorted, T v) {
  const auto lo = std::lower_bound(sorted.begin(), sorted.end(), v);
  const auto hi = std::upper_bound(lo, sorted.end(), v);
  return (static_cast<double>(lo - sorted.begin()) + static_cast<double>(hi - sorted.begin())) * 0.5;
}

// The total order of f32 as an integer key: NaNs sort past the infinities
// instead of breaking the sort.
std::int32_t total_order_key(float x) {
  std::int32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(b >> 31) >> 1);
}
void sort_total(std::vector<float>& xs) {
  std::sort(xs.begin(), xs.end(), [](float a, float b) { return total_order_key(a) < total_order_key(b); });
}
// Midrank under the same total order.
double midrank_total(const std::vector<float>& sorted, float v) {
  const std::int32_t k = total_order_key(v);
  const auto lo = std::partition_point(sorted.begin(), sorted.end(), [&](float x) { return total_order_key(x) < k; });
  const auto hi = std::partition_point(lo, sorted.end(), [&](float x) { return total_order_key(x) <= k; });
  return (static_cast<double>(lo - sorted.begin()) + static_cast<double>(hi - sorted.begin())) * 0.5;
}

// The cap is tested before the cast because converting a double that does not fit the integer type
// is undefined.
std::uint32_t sat_floor(double x, std::uint32_t cap) {
  if (!(x > 0)) return 0;  // NaN and negatives
  return x >= cap ? cap : std::min(cap, static_cast<std::uint32_t>(x));
}

// Takes the best of the six two-card combinations, since exactly two hole cards play. The values
// table already covers the board for each pair.
std::uint32_t hand_strength(const std::vector<std::uint32_t>& values, const Card* h) {
  std::uint32_t best = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) best = std::max(best, values[pair_index(h[i], h[j])]);
  return best;
}

// Counts the cut points at or below the strength, so a hand equal to a cut belongs above it. With
// cuts 10 and 20, strength 9 is level 0, 10 is level 1 and 20 is level 2.
std::uint8_t level_of(const std::vector<std::uint32_t>& cut_points, std::uint32_t strength) {
  return static_cast<std::uint8_t>(std::upper_bound(cut_points.begin(), cut_points.end(), strength) - cut_points.begin());
}

std::array<std::uint8_t, 4> suit_counts(std::span<const Card> cards) {
  std::array<std::uint8_t, 4> s{};
  for (Card c : cards) ++s[suit_of(c)];
  return s;
}

// 0 none, 1 flush draw, 2 nut flush draw (clubs first).
int flush_draw(const std::array<std::uint8_t, 4>& board_suits, const std::array<std::uint8_t, 4>& outs, const Card* h) {
  for (int s = 0; s < 4; ++s) {
    if (board_suits[s] != 2) continue;
    int held = 0;
    bool nut = false;
    for (int i = 0; i < 4; ++i)
      if (suit_of(h[i]) == s) {
        ++held;
        nut = nut || h[i] == outs[s];
      }
    if (held >= 2) return nut ? 2 : 1;
  }
  return 0;
}

}  // namespace

// Bit e of t[h] is set when ranks h and e complete a straight with three board ranks. Both must
// lie in the window and cover all that the board lacks. If the board has four of the five ranks,
// the missing one pairs with any other rank of that window, even one already on the board.
StraightTable straight_pairs(std::uint16_t board_ranks) {
  StraightTable t{};
  for (std::uint16_t w : kWindows) {
    const std::uint16_t missing = w & ~board_ranks;
    if (std::popcount(static_cast<unsigned>(missing)) > 2) continue;
    for (int h = 0; h < 13; ++h) {
      if (!(w >> h & 1)) continue;
      for (int e = 0; e < 13; ++e) {
        if (e == h || !(w >> e & 1)) continue;
        const std::uint16_t cover = static_cast<std::uint16_t>(1u << h | 1u << e);
        if ((missing & ~cover) == 0) t[h] |= static_cast<std::uint16_t>(1u << e);
      }
    }
  }
  return t;
}

// Keeps one table for the board as it is and one for each rank that could still arrive. Ranks
// already on the board are skipped because pairing them leaves the rank set, and so the straights,
// unchanged.
StraightDraws StraightDraws::build(std::uint16_t board_ranks) {
  StraightDraws d;
  d.current_table = straight_pairs(board_ranks);
  for (int r = 0; r < 13; ++r)
    if (!(board_ranks >> r & 1)) d.next_tables.push_back(straight_pairs(static_cast<std::uint16_t>(board_ranks | 1u << r)));
  return d;
}

namespace {
bool pairs_hand(const StraightTable& t, std::uint16_t hand_ranks) {
  for (int h = 0; h < 13; ++h)
    if ((hand_ranks >> h & 1) && (t[h] & hand_ranks & ~(1u << h))) return true;
  return false;
}
}  // namespace

// Grades the draw by how many new ranks would complete a straight: 0 for none, 1 for one or two, 2
// for three or more. A hand that already has a straight returns 0, as it is no draw.
int StraightDraws::of(std::uint16_t hand_ranks) const {
  if (pairs_hand(current_table, hand_ranks)) return 0;
  int n = 0;
  for (const StraightTable& t : next_tables) n += pairs_hand(t, hand_ranks);
  return n == 0 ? 0 : n <= 2 ? 1 : 2;
}

// Needs ascending input and returns levels - 1 cut points for level_of. A quantile q maps to level
// q * q * levels, so the levels get narrower towards the strongest hands: with four levels the
// bounds lie near 0.5, 0.71 and 0.87. Empty samples give no cuts, which puts every hand in level
// 0.
std::vector<std::uint32_t> cuts(std::span<const std::uint32_t> sorted, std::uint32_t levels) {
  std::vector<std::uint32_t> out;
  if (levels == 0) return out;
  const std::size_t target = levels - 1;
  out.reserve(target);
  const double n = static_cast<double>(sorted.size());
  std::size_t f = 0;
  while (f < sorted.size()) {
    const std::uint32_t g = sorted[f];
    std::size_t j = f;
    while (j < sorted.size() && sorted[j] == g) ++j;
    // Equal strengths cannot be split, so the middle of their run decides their level. For 5, 5,
    // 5, 9 and four levels, the fives have mid 0.375 and stay at level 0, the two bounds up to
    // their end become 6, and the nine adds a cut at 9, giving 6, 6, 9.
    const double mid = (static_cast<double>(f + j) * 0.5) / n;
    const std::size_t k1 = std::min<std::size_t>(target, static_cast<std::size_t>(mid * mid * levels));
    while (out.size() < k1) out.push_back(g);
    const double end = static_cast<double>(j) / n;
    const std::size_t k2 = std::min<std::size_t>(target, static_cast<std::size_t>(end * end * levels));
    // One above g keeps g itself below these cuts; the largest value stays as it is because adding
    // one would wrap to zero.
    const std::uint32_t above = g == std::numeric_limits<std::uint32_t>::max() ? g : g + 1;
    while (out.size() < k2) out.push_back(above);
    f = j;
  }
  return out;
}

// Packs the largest suit count, a paired board and a possible straight into 0 to 11. Two of a
// suit, no pair and three ranks within a straight give 4 * 1 + 0 + 1 = 5.
std::uint32_t flop_texture(std::span<const Card> flop) {
  const auto s = suit_counts(flop.first(3));
  const int m = *std::max_element(s.begin(), s.end());
  const std::uint16_t ranks = rank_set(flop.first(3));
  const int p = std::popcount(static_cast<unsigned>(ranks)) < 3;
  const int st = window_holds(ranks, 3);
  return static_cast<std::uint32_t>(4 * (m - 1) + 2 * p + st);
}

// Gives 0 to 7 from three yes-or-no facts: a possible straight adds 4, a paired board 2 and a
// possible flush 1.
std::uint32_t river_shape(std::span<const Card> board) {
  const std::uint16_t ranks = rank_set(board.first(5));
  const auto s = suit_counts(board.first(5));
  const int st = window_holds(ranks, 3);
  const int p = std::popcount(static_cast<unsigned>(ranks)) < 5;
  const int f = *std::max_element(s.begin(), s.end()) >= 3;
  return static_cast<std::uint32_t>(4 * st + 2 * p + f);
}

// Finds the highest card of each suit that is not on the board, for suits with at least minimum
// board cards. If the ace and king of a suit are out there, its entry is the queen. Other suits
// keep 0xFF, which equals no card, so callers can compare without a check.
std::array<std::uint8_t, 4> best_out(std::span<const Card> board, int length, int minimum) {
  const std::span<const Card> cards = board.first(static_cast<std::size_t>(length));
  const auto s = suit_counts(cards);
  CardSet on = 0;
  for (Card c : cards) on |= card_bit(c);
  std::array<std::uint8_t, 4> out{0xFF, 0xFF, 0xFF, 0xFF};
  for (int suit = 0; suit < 4; ++suit) {
    if (s[suit] < minimum) continue;
    for (int r = 12; r >= 0; --r)
      if (!(on & card_bit(make_card(r, suit)))) {
        out[suit] = make_card(r, suit);
        break;
      }
  }
  return out;
}

// The first match wins: 1 pairs the board, 2 is the third card of a suit, 3 makes a straight newly
// possible, 4 is higher than all earlier cards, 0 is none of these. Without overcard the result
// stays below 4, which the coarse packing in BoardData::build relies on.
std::uint32_t card_kind(Card x, std::span<const Card> earlier, bool overcard) {
  const std::uint16_t ranks = rank_set(earlier);
  if (ranks >> rank_of(x) & 1) return 1;
  int same_suit = 0;
  for (Card c : earlier) same_suit += suit_of(c) == suit_of(x);
  if (same_suit == 2) return 2;
  const std::uint16_t with = static_cast<std::uint16_t>(ranks | 1u << rank_of(x));
  for (std::uint16_t w : kWindows)
    if (std::popcount(static_cast<unsigned>(w & with)) >= 3 && std::popcount(static_cast<unsigned>(w & ranks)) < 3) return 3;
  if (overcard && (ranks >> rank_of(x)) == 0) return 4;
  return 0;
}

// Maps every three-card flop to one of 1755 classes that ignore suit names. The table is built on
// first use, and ids are given out in the order in which the loops meet new classes, so changing
// that order would renumber the groups.
const std::vector<std::uint16_t>& flop_classes() {
  static const std::vector<std::uint16_t> table = [] {
    // Permutation i takes the elements of (0,1,2,3) at i/6, (i%6)/2, (i%6)%2,
    // then the last one: suit s maps to the s-th element taken.
    std::array<std::array<std::uint8_t, 4>, 24> perms{};
    for (int i = 0; i < 24; ++i) {
      std::vector<std::uint8_t> rest{0, 1, 2, 3};
      // For i = 7 the picks are 1, 0, 1, which gives the permutation 1, 0, 3, 2.
      const int picks[3] = {i / 6, (i % 6) / 2, (i % 6) % 2};
      for (int k = 0; k < 3; ++k) {
        perms[i][k] = rest[picks[k]];
        rest.erase(rest.begin() + picks[k]);
      }
      perms[i][3] = rest[0];
    }
    std::vector<std::uint16_t> out(kTripleCount);
    std::unordered_map<std::uint32_t, std::uint16_t> ids;
    for (int a = 2; a < 52; ++a)
      for (int b = 1; b < a; ++b)
        for (int c = 0; c < b; ++c) {
          std::uint32_t key = 0xFFFFFFFFu;
          for (const auto& p : perms) {
            // A card is its rank times four plus its suit, so only the low two bits are replaced.
            // Sorting and taking the smallest key over all permutations gives equivalent flops the
            // same key.
            std::array<int, 3> m{(a & ~3) | p[a & 3], (b & ~3) | p[b & 3], (c & ~3) | p[c & 3]};
            std::sort(m.begin(), m.end());
            key = std::min(key, static_cast<std::uint32_t>(m[0] << 16 | m[1] << 8 | m[2]));
          }
          auto [it, fresh] = ids.try_emplace(key, static_cast<std::uint16_t>(ids.size()));
          out[triple_index(c, b, a)] = it->second;
        }
    PLO_CHECK(ids.size() == 1755);
    return out;
  }();
  return table;
}

// ---- Board data -----------------------------------------------------------------

std::array<Card, 4> BoardData::random_hand(CardSet dead, std::uint64_t& state) {
  std::array<Card, 4> h{};
  CardSet taken = dead;
  for (int i = 0; i < 4; ++i) {
    Card c;
    do c = draw_card(state);
    while (taken & card_bit(c));
    taken |= card_bit(c);
    h[i] = c;
  }
  std::sort(h.begin(), h.end());
  return h;
}

// Averages the hand's relative rank, from 0 to 1, over the sampled runouts and returns the mean
// with its standard deviation. Runouts that use one of the hand's cards are skipped; if none is
// left, the result is a neutral 0.5 with no spread.
std::pair<float, float> BoardData::expected(std::span<const Runout> runouts, const Card* hand) {
  const CardSet hm = card_bit(hand[0]) | card_bit(hand[1]) | card_bit(hand[2]) | card_bit(hand[3]);
  double sum = 0, sum2 = 0;
  int n = 0;
  for (const Runout& r : runouts) {
    if (r.drawn & hm) continue;
    const double x = midrank<std::uint32_t>(r.strengths, hand_strength(r.values, hand)) / static_cast<double>(r.strengths.size());
    sum += x;
    sum2 += x * x;
    ++n;
  }
  if (n == 0) return {0.5f, 0.0f};
  const double mean = sum / n;
  // Rounding can push the variance just below zero, where the square root would be NaN.
  return {static_cast<float>(mean), static_cast<float>(std::sqrt(std::max(0.0, sum2 / n - mean * mean)))};
}

BoardData BoardData::build(const std::array<Card, 5>& board, const Grain& grain,
                           std::shared_ptr<const FlopTable> flop_table) {
  BoardData d;
  const std::span<const Card> cards(board);
  const BoardEval flop = BoardEval::build(cards.first(3));
  const BoardEval turn = flop.extend(cards.first(4));
  const BoardEval river = turn.extend(cards);
  d.values = {flop.values, turn.values, river.values};
  for (Card c : board) d.mask |= card_bit(c);

  const GrainCounts counts = grain_counts(grain);
  // The seed depends only on which cards are on the board and not on their order, so repeated
  // builds draw the same hands.
  std::uint64_t state = d.mask ^ 0x5A17B0A2u;
  std::array<std::vector<std::uint32_t>, 3> samples;
  for (auto& s : samples) s.reserve(4096);
  for (int i = 0; i < 4096; ++i) {
    const std::array<Card, 4> h = random_hand(d.mask, state);
    for (int st = 0; st < 3; ++st) samples[st].push_back(hand_strength(d.values[st], h.data()));
  }
  for (auto& s : samples) std::sort(s.begin(), s.end());

  const bool equity = grain.kind == Grain::Kind::kEquity;
  const bool table = equity && flop_table != nullptr;
  if (equity) {
    for (int st = 0; st < 2; ++st) {
      // The table supplies flop means and spreads itself, so no flop runouts are needed. Skipping
      // them also uses fewer draws, so the turn samples differ from those built without a table.
      if (st == 0 && table) continue;
      const int length = 3 + st;
      CardSet street = 0;
      for (int i = 0; i < length; ++i) street |= card_bit(board[i]);
      for (int r = 0; r < 16; ++r) {
        std::array<Card, 5> five{};
        std::copy(board.begin(), board.begin() + length, five.begin());
        // Only the cards seen on this street are excluded, so a runout may contain the actual
        // later cards and the estimate does not look ahead.
        CardSet dead = street;
        Runout run;
        for (int i = length; i < 5; ++i) {
          Card c;
          do c = draw_card(state);
          while (dead & card_bit(c));
          dead |= card_bit(c);
          run.drawn |= card_bit(c);
          five[i] = c;
        }
        run.values = BoardEval::build(five).values;
        run.strengths.reserve(1024);
        for (int k = 0; k < 1024; ++k) {
          const std::array<Card, 4> h = random_hand(dead, state);
          run.strengths.push_back(hand_strength(run.values, h.data()));
        }
        std::sort(run.strengths.begin(), run.strengths.end());
        d.runout_boards[st].push_back(std::move(run));
      }
    }
    // Runs after the runouts are complete, because expected reads them. The 512 reference hands
    // form the scale on which hand() ranks a mean and a spread, so its divisor must match this
    // count.
    for (int st = 0; st < 2; ++st) {
      const int length = 3 + st;
      CardSet street = 0;
      for (int i = 0; i < length; ++i) street |= card_bit(board[i]);
      d.means[st].reserve(512);
      d.spreads[st].reserve(512);
      for (int k = 0; k < 512; ++k) {
        const std::array<Card, 4> h = random_hand(street, state);
        const auto [mean, spread] = st == 0 && table ? flop_table->get(board.data(), h.data())
                                                     : expected(d.runout_boards[st], h.data());
        d.means[st].push_back(mean);
        d.spreads[st].push_back(spread);
      }
      sort_total(d.means[st]);
      sort_total(d.spreads[st]);
    }
  }
  for (int st = 0; st < 3; ++st) d.cut_points[st] = cuts(samples[st], counts.levels[st]);

  const bool coarse = grain.kind == Grain::Kind::kCoarse;
  const std::uint64_t ft = flop_texture(cards);
  const std::uint64_t rs = river_shape(cards);
  // The overcard kind is left out for coarse, which leaves four kinds to fit the factor 4 below;
  // the others use five.
  const std::uint64_t tk = card_kind(board[3], cards.first(3), !coarse);
  const std::uint64_t rk = card_kind(board[4], cards.first(4), !coarse);
  std::array<Card, 3> sorted{board[0], board[1], board[2]};
  std::sort(sorted.begin(), sorted.end());
  const std::uint64_t fc = flop_classes()[triple_index(sorted[0], sorted[1], sorted[2])];
  switch (grain.kind) {
    case Grain::Kind::kCoarse:
      d.flop_group = ft;
      d.turn_group = ft * 4 + tk;
      d.river_group = (ft * 4 + tk) * 4 + rk;
      break;
    case Grain::Kind::kFine:
    case Grain::Kind::kEquity:
      d.flop_group = fc;
      d.turn_group = fc * 5 + tk;
      // Each factor is the number of values of the part added next, so parts never overlap. With
      // ft 5, tk 2, rk 0 and rs 5 this is ((5 * 5 + 2) * 5 + 0) * 8 + 5 = 1085; the largest is
      // 2399.
      d.river_group = ((ft * 5 + tk) * 5 + rk) * 8 + rs;
      break;
    case Grain::Kind::kGraded: {
      const Grades& g = grain.grades;
      d.flop_group = g.flop == FlopTexture::kSmall ? ft : fc;
      switch (g.turn) {
        case TurnTexture::kNone: d.turn_group = 0; break;
        case TurnTexture::kSmall: d.turn_group = ft * 5 + tk; break;
        case TurnTexture::kMedium: {
          const int top = rank_of(sorted[2]);
          const int second = rank_of(sorted[1]);
          // Four bands for the highest flop rank and four for its distance to the second make 16
          // values. With ranks 12 and 9 on top, hi is 0 and gap is 1. The cards are sorted by
          // rank, so sorted[2] is the highest.
          const int hi = top >= 11 ? 0 : top >= 9 ? 4 : top >= 6 ? 8 : 12;
          const int diff = top - second;
          const int gap = diff <= 1 ? 0 : diff <= 3 ? 1 : diff <= 6 ? 2 : 3;
          d.turn_group = (16 * ft + static_cast<std::uint64_t>(hi + gap)) * 5 + tk;
          break;
        }
        case TurnTexture::kLarge: d.turn_group = fc * 5 + tk; break;
      }
      switch (g.river) {
        case RiverTexture::kNone: d.river_group = 0; break;
        case RiverTexture::kSmall: d.river_group = (tk * 5 + rk) * 8 + rs; break;
        case RiverTexture::kLarge: d.river_group = ((ft * 5 + tk) * 5 + rk) * 8 + rs; break;
      }
      break;
    }
  }
  d.draws = {StraightDraws::build(rank_set(cards.first(3))), StraightDraws::build(rank_set(cards.first(4)))};
  d.suits = {suit_counts(cards.first(3)), suit_counts(cards.first(4))};
  // Two board cards of a suit are enough for a flush draw, while the river needs three for a flush
  // to be possible.
  d.outs = {best_out(cards, 3, 2), best_out(cards, 4, 2)};
  d.river_outs = best_out(cards, 5, 3);
  // Moved only now, since the sampling above still reads it through the parameter.
  d.flop_table = std::move(flop_table);
  d.grain = grain;
  d.board = board;
  return d;
}

std::uint32_t BoardData::river_strength(const Card* h) const { return hand_strength(values[2], h); }

// Uses the cuts and samples that build stored, so it draws nothing and changes no state. The
// packing depends on the grain: level, straight draw and flush draw normally, or mean and spread
// for equity.
HandBuckets BoardData::hand(const Card* h) const {
  HandBuckets out;
  const std::uint16_t hand_ranks = rank_set(std::span<const Card>(h, 4));
  const bool coarse = grain.kind == Grain::Kind::kCoarse;
  std::uint8_t buckets[3];
  for (int st = 0; st < 2; ++st) {
    const std::uint32_t strength = hand_strength(values[st], h);
    const std::uint32_t level = level_of(cut_points[st], strength);
    if (grain.kind == Grain::Kind::kEquity) {
      const auto [mean, spread] = st == 0 && flop_table ? flop_table->get(board.data(), h)
                                                        : expected(runout_boards[st], h);
      // A mean ranked 256 of 512 gives 15 and a spread ranked 400 gives 3, so the bucket is 15 * 4
      // + 3 = 63. A value above all samples would reach 30 or 4, which the caps bring back to 29
      // and 3.
      const std::uint32_t e = sat_floor(30.0 * midrank_total(means[st], mean) / 512.0, 29);
      const std::uint32_t s = sat_floor(4.0 * midrank_total(spreads[st], spread) / 512.0, 3);
      buckets[st] = static_cast<std::uint8_t>(e * 4 + s);
      continue;
    }
    const std::uint32_t j = static_cast<std::uint32_t>(draws[st].of(hand_ranks));
    std::uint32_t f = static_cast<std::uint32_t>(flush_draw(suits[st], outs[st], h));
    // Coarse only asks whether there is a flush draw, so two values suffice; the finer form keeps
    // the nut draw apart. At level 13 with both draws at 2, the latter gives 13 * 9 + 2 * 3 + 2 =
    // 125.
    if (coarse) buckets[st] = static_cast<std::uint8_t>(level * 6 + j * 2 + (f != 0));
    else buckets[st] = static_cast<std::uint8_t>(level * 9 + j * 3 + f);
  }
  out.strength = hand_strength(values[2], h);
  const std::uint32_t level = level_of(cut_points[2], out.strength);
  if (coarse) {
    buckets[2] = static_cast<std::uint8_t>(level);
  } else {
    bool blocker = false;
    // True if the hand holds the highest missing card of a suit in which the board allows a flush,
    // even without a flush of its own.
    for (int i = 0; i < 4; ++i) blocker = blocker || h[i] == river_outs[suit_of(h[i])];
    buckets[2] = static_cast<std::uint8_t>(level * 2 + blocker);
  }
  out.flop = buckets[0];
  out.turn = buckets[1];
  out.river = buckets[2];
  return out;
}

// ---- Runout buckets -----------------------------------------------------------

StreetBuckets StreetBuckets::build(std::span<const Card> board, std::uint32_t levels) {
  PLO_CHECK(board.size() == 4 || board.size() == 5);
  StreetBuckets b;
  b.values = BoardEval::build(board).values;
  CardSet mask = 0;
  for (Card c : board) mask |= card_bit(c);
  std::uint64_t state = mask ^ 0x3A1F5EEDu;
  std::vector<std::uint32_t> samples;
  samples.reserve(4096);
  for (int i = 0; i < 4096; ++i) {
    const std::array<Card, 4> h = BoardData::random_hand(mask, state);
    samples.push_back(hand_strength(b.values, h.data()));
  }
  std::sort(samples.begin(), samples.end());
  b.cut_points = cuts(samples, levels);
  b.suits = suit_counts(board);
  b.draws = StraightDraws::build(rank_set(board));
  const int n = static_cast<int>(board.size());
  // This gives the minimum of 2 for a turn draw and 3 for a river flush.
  b.outs = best_out(board, n, n - 2);
  b.river = n == 5;
  return b;
}

// Packs like the grains other than coarse and equity in BoardData::hand, and returns the raw
// strength along with the bucket.
std::pair<std::uint8_t, std::uint32_t> StreetBuckets::of(const Card* h) const {
  const std::uint32_t strength = hand_strength(values, h);
  const std::uint32_t level = level_of(cut_points, strength);
  if (river) {
    bool blocker = false;
    for (int i = 0; i < 4; ++i) blocker = blocker || h[i] == outs[suit_of(h[i])];
    return {static_cast<std::uint8_t>(level * 2 + blocker), strength};
  }
  const std::uint32_t j = static_cast<std::uint32_t>(draws.of(rank_set(std::span<const Card>(h, 4))));
  const std::uint32_t f = static_cast<std::uint32_t>(flush_draw(suits, outs, h));
  return {static_cast<std::uint8_t>(level * 9 + j * 3 + f), strength};
}

// Numbers the turn card, river card and final shape from 0 to 199, the same number as a small
// river group in BoardData::build. A turn of kind 2, a river of kind 1 and shape 3 give 80 + 8 + 3
// = 91.
std::uint32_t runout_class(std::span<const Card> five) {
  PLO_CHECK(five.size() == 5);
  return 40 * card_kind(five[3], five.first(3), true) + 8 * card_kind(five[4], five.first(4), true) + river_shape(five);
}

}  // namespace plo::preflop
