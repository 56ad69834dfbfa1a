/*
 * Checks how turn and river cards are grouped into classes, how hand strength is cut into buckets,
 * and what row and block counts follow for storage. Hand-worked cases first pin down small_key and
 * event; the class table tests then use those functions as the reference for the ids in each
 * level. Most tests go through the build helper, which parses a flop, makes its live index table
 * and runs Abstraction::build. The last test covers OnceCell alone, with many threads asking for
 * one value.
 */
#include "core/solver/abstraction.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plo {
namespace {

std::vector<Card> cards_of(const char* text) { return std::move(parse_cards(text)).value(); }
// The result is dereferenced without a check, so the text must name a real card.
Card card_of(const char* text) { return *parse_card(text); }

struct Built {
  std::vector<Card> flop;
  LiveIndex live{};
  Abstraction abstraction;
  // Goes into Abstraction::build as the hand count of each player and comes out as the river row
  // count.
  std::array<std::uint64_t, 2> rows{};
};

// The default hand counts differ between the players, so a mix-up of the two shows in the row
// counts.
Built build(const char* flop_text, AbstractionConfig config, std::array<std::uint64_t, 2> hands = {100, 200}) {
  std::vector<Card> flop = cards_of(flop_text);
  const LiveIndex live = live_index_table(flop);
  std::array<std::uint64_t, 2> rows = hands;
  auto a = Abstraction::build(config, flop, live, rows);
  // EXPECT instead of ASSERT, because a gtest ASSERT returns without a value and cannot be used in
  // a function that returns one. The error text is only evaluated when the check fails.
  EXPECT_TRUE(a) << a.error();
  return {flop, live, std::move(a).value(), rows};
}

// The other settings keep their defaults, so tests using this helper also depend on the default
// bucket count.
AbstractionConfig with_texture(Texture texture, bool turn_exact = false) {
  AbstractionConfig config;
  config.texture = texture;
  config.turn_exact = turn_exact;
  return config;
}

TEST(TextureKeys, SmallKeyAndEventOfDealtCards) {
  struct Case {
    const char* board;
    const char* card;
    bool river;
    // The small key holds one value, the first that applies: 3 for a straight window, except that
    // exactly three of the card's suit gives 2 first; then 1 for a paired rank and 0 for the rest.
    std::uint32_t small;
    std::uint32_t event;
  };
  // The expected events add up from parts: 1 for a rank already on the board, 2 for a straight
  // window, 4 for a new top card, and a suit part of 8 for the second card of a suit on the turn,
  // 16 for the third and 24 from the fourth on. Ah on 5c6dKh gives 8 + 4 = 12, and 6c on 2c3c4c5c
  // gives 24 + 4 + 2 = 30.
  const Case cases[] = {
      {"5c6dKh", "7s", false, 3, 2},
      {"5c6dKh", "Kc", false, 1, 9},
      {"5c6dKh", "Qh", false, 0, 8},
      {"5c6dKh", "2h", false, 3, 10},
      {"5c6dKh", "Ah", false, 0, 12},
      {"2h7hJh", "4h", false, 0, 24},  // four of a suit is no flush draw for the small key
      {"2h7hJh", "8h", false, 3, 26},
      {"2h7hJh", "Qc", false, 0, 4},
      {"5c6dKh7s", "8c", true, 3, 2},
      {"5c6dKh7s", "Kd", true, 1, 1},
      {"5c6dKh7s", "Ad", true, 0, 4},
      // A second card of a suit counts on the turn only.
      {"5c6dKh", "Qc", false, 0, 8},
      {"5c6dKh7s", "Qc", true, 0, 0},
      // Exactly three of a suit outranks a straight window for the small key.
      {"7h8hKc", "Th", false, 2, 18},
      {"7h8hKc9c", "Th", true, 2, 18},
      {"7h8hKc9h", "Th", true, 3, 26},
      // The wheel window counts the ace low.
      {"Ac2d9h", "4s", false, 3, 2},
      // Straight windows count distinct ranks: a board pair is one rank.
      {"5c5dKh", "7s", false, 0, 0},
      // A pairing card sets no straight or top bit.
      {"Ac2d3h", "Ad", false, 1, 9},
      {"5c6dKh7s", "Ks", true, 1, 1},
      {"2c3c4c5c", "6c", true, 3, 30},
  };
  for (const Case& c : cases) {
    const std::vector<Card> board = cards_of(c.board);
    const Card card = card_of(c.card);
    SCOPED_TRACE(std::string(c.board) + " + " + c.card);
    EXPECT_EQ(small_key(board, card), c.small);
    // Only event needs to know the street, because its suit part counts a second card of a suit on
    // the turn and not on the river.
    EXPECT_EQ(event(board, card, c.river), c.event);
  }
}

TEST(AbstractionBuild, RefusesOutOfBoundsAndTouchesNothing) {
  struct Case {
    std::uint32_t buckets;
    std::uint32_t boards;
    const char* message;  // nullptr: accepted
  };
  // The accepted cases sit on the limits, which are inclusive. The last case breaks both rules,
  // and its message shows that buckets are checked before boards.
  const Case cases[] = {
      {1000, 49, nullptr},
      {0, 1, nullptr},
      {1001, 24, "Strength buckets must be between 0 and 1000."},
      {30, 0, "Boards per iteration must be between 1 and 49."},
      {30, 50, "Boards per iteration must be between 1 and 49."},
      {1001, 0, "Strength buckets must be between 0 and 1000."},
  };
  const std::vector<Card> flop = cards_of("5c6dKh");
  const LiveIndex live = live_index_table(flop);
  for (const Case& c : cases) {
    AbstractionConfig config;
    config.buckets = c.buckets;
    config.boards = c.boards;
    // Arbitrary counts that a refused build must leave as they are; a successful build may
    // overwrite them.
    std::array<std::uint64_t, 2> rows{7, 9};
    auto a = Abstraction::build(config, flop, live, rows);
    SCOPED_TRACE(std::to_string(c.buckets) + " buckets, " + std::to_string(c.boards) + " boards");
    if (c.message) {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error(), c.message);
      EXPECT_EQ(rows, (std::array<std::uint64_t, 2>{7, 9}));
    } else {
      EXPECT_TRUE(a);
    }
  }
}

TEST(AbstractionBuild, BoundariesCrowdTowardsOne) {
  struct Case {
    std::uint32_t n;
    std::vector<float> head;  // first boundaries, to 4 decimals
  };
  // The values follow 1 - (1 - i/n)^1.5 for boundary i counted from 1. With n = 2 the first is 1 -
  // 0.5^1.5 = 0.6464, and with n = 10 it is 1 - 0.9^1.5 = 0.1462. The steps shrink towards the
  // top, so strong hands are split more finely.
  const std::vector<Case> cases = {
      {1, {1.0f}},
      {2, {0.6464f, 1.0f}},
      {3, {0.4557f, 0.8075f, 1.0f}},
      {10, {0.1462f, 0.2845f, 0.4143f, 0.5352f, 0.6464f, 0.7470f, 0.8357f, 0.9106f, 0.9684f, 1.0f}},
      {30, {0.0496f, 0.0983f, 0.1462f, 0.1932f, 0.2393f}},
  };
  for (const Case& c : cases) {
    AbstractionConfig config;
    config.buckets = c.n;
    const Built b = build("5c6dKh", config);
    const std::vector<float>& bounds = b.abstraction.boundaries;
    ASSERT_EQ(bounds.size(), c.n);
    // The list may be shorter than n, as for 30, so only its entries are compared. The tolerance
    // is half a unit of the fourth decimal.
    for (std::size_t i = 0; i < c.head.size(); ++i) EXPECT_NEAR(bounds[i], c.head[i], 5e-5) << c.n << " " << i;
  }
  // The top boundary must be exactly 1, not just close to it, and the order strict. With 1000
  // buckets the last gap is 0.001^1.5, about 0.00003, which a float near 1 can still resolve.
  for (std::uint32_t n : {1u, 7u, 30u, 999u, 1000u}) {
    AbstractionConfig config;
    config.buckets = n;
    const Built b = build("5c6dKh", config);
    EXPECT_EQ(b.abstraction.boundaries.back(), 1.0f) << n;
    for (std::size_t i = 1; i < n; ++i) EXPECT_LT(b.abstraction.boundaries[i - 1], b.abstraction.boundaries[i]);
  }
  AbstractionConfig none;
  none.buckets = 0;
  EXPECT_TRUE(build("5c6dKh", none).abstraction.boundaries.empty());
}

TEST(AbstractionBuild, RowCounts) {
  struct Case {
    std::uint32_t buckets;
    bool turn_exact;
    std::array<std::uint64_t, 2> turn_rows;
    std::array<std::uint64_t, 2> river_rows;
  };
  // With buckets, the turn has three rows per bucket and the river one, whatever the hand counts:
  // 30 gives 90 and 30. With 0 buckets both streets keep one row per hand, and turn_exact restores
  // that for the turn alone.
  const Case cases[] = {
      {30, false, {90, 90}, {30, 30}},
      {0, false, {100, 200}, {100, 200}},
      {30, true, {100, 200}, {30, 30}},
      {0, true, {100, 200}, {100, 200}},
      {1, false, {3, 3}, {1, 1}},
  };
  for (const Case& c : cases) {
    AbstractionConfig config;
    config.buckets = c.buckets;
    config.turn_exact = c.turn_exact;
    const Built b = build("5c6dKh", config, {100, 200});
    SCOPED_TRACE(std::to_string(c.buckets) + (c.turn_exact ? " turnExact" : ""));
    EXPECT_EQ(b.abstraction.turn_rows, c.turn_rows);
    EXPECT_EQ(b.rows, c.river_rows);

    GameShape shape;
    shape.hands = {100, 200};
    fill_shape(b.abstraction, shape);
    // Holds even with 0 buckets, where the row counts equal the hand counts.
    EXPECT_TRUE(shape.abstracted);
    EXPECT_EQ(shape.turn_exact, c.turn_exact);
    EXPECT_EQ(shape.turn_rows, c.turn_rows);
    EXPECT_EQ(shape.river_rows, c.river_rows);
  }
}

// Every id is given in order of first appearance over the scan order, and two
// entries share an id exactly when their keys are equal.
template <class Key>
void expect_first_appearance(const std::vector<std::pair<std::uint16_t, Key>>& scan, std::uint64_t count) {
  // Maps each key met so far to its id, so its size is the next free id. Keys 10, 10, 2, 9 must
  // carry ids 0, 0, 1, 2.
  std::map<Key, std::uint16_t> seen;
  for (const auto& [id, key] : scan) {
    auto it = seen.find(key);
    if (it == seen.end()) {
      ASSERT_EQ(id, seen.size()) << "a new key takes the next id";
      seen.emplace(key, id);
    } else {
      ASSERT_EQ(id, it->second) << "an old key keeps its id";
    }
  }
  // Catches a level that reports more or fewer classes than its table uses.
  EXPECT_EQ(seen.size(), count);
}

// The keys of a level, as the texture table defines them.
struct KeyRule {
  // Plain function pointers, which the captureless lambdas below convert to, so the rules can be
  // constexpr.
  std::uint32_t (*turn)(const std::vector<Card>& flop, Card t, const LiveIndex& live);
  // Here the board is the flop plus the turn card, four cards in all.
  std::uint32_t (*river)(const std::vector<Card>& board, Card r, const LiveIndex& live);
};

constexpr KeyRule kSmallRule{
    [](const std::vector<Card>& f, Card t, const LiveIndex&) { return small_key(f, t); },
    [](const std::vector<Card>& b, Card r, const LiveIndex&) { return small_key(b, r); }};
// Unlike the small rule, this one must pass the street, as event depends on it.
constexpr KeyRule kMediumRule{
    [](const std::vector<Card>& f, Card t, const LiveIndex&) { return event(f, t, false); },
    [](const std::vector<Card>& b, Card r, const LiveIndex&) { return event(b, r, true); }};
// The live index makes each turn card its own key, while river cards are still grouped by event.
constexpr KeyRule kLargeRule{
    [](const std::vector<Card>&, Card t, const LiveIndex& l) { return std::uint32_t{l[t]}; },
    [](const std::vector<Card>& b, Card r, const LiveIndex&) { return event(b, r, true); }};
constexpr KeyRule kPerfectRule{
    [](const std::vector<Card>&, Card t, const LiveIndex& l) { return std::uint32_t{l[t]}; },
    [](const std::vector<Card>&, Card r, const LiveIndex& l) { return std::uint32_t{l[r]}; }};
// A constant key puts all cards of a street into one class.
constexpr KeyRule kNoneRule{[](const std::vector<Card>&, Card, const LiveIndex&) { return 0u; },
                            [](const std::vector<Card>&, Card, const LiveIndex&) { return 0u; }};

// Scans turn and river cards in card order, pairs each id in the table with the key the rule
// gives, and leaves the comparison to expect_first_appearance. The scan order matters, because ids
// are numbered by first appearance in it.
void expect_level(const TextureLevel& level, const KeyRule& rule, const Built& b, bool turn_exact) {
  std::vector<std::pair<std::uint16_t, std::uint32_t>> turns;
  std::vector<std::pair<std::uint16_t, std::pair<std::uint32_t, std::uint32_t>>> rivers;
  for (int t = 0; t < kCardCount; ++t) {
    const Card tc = static_cast<Card>(t);
    if (b.live[tc] == kBoardCard) {
      // Board cards cannot be dealt, so their entries stay 0, in the row as well as in the column.
      // Since 0 is also the first real class, the value alone does not mark an impossible card.
      EXPECT_EQ(level.turn_class[tc], 0);
      for (int r = 0; r < kCardCount; ++r) {
        EXPECT_EQ(level.river_class[t * kCardCount + r], 0);
        EXPECT_EQ(level.river_class[r * kCardCount + t], 0);
      }
      continue;
    }
    const std::uint32_t turn_key = rule.turn(b.flop, tc, b.live);
    turns.push_back({level.turn_class[tc], turn_key});
    std::vector<Card> board = b.flop;
    board.push_back(tc);
    // The same card cannot come twice, so the diagonal stays 0 too.
    EXPECT_EQ(level.river_class[t * kCardCount + t], 0);
    for (int r = 0; r < kCardCount; ++r) {
      const Card rc = static_cast<Card>(r);
      if (rc == tc || b.live[rc] == kBoardCard) continue;
      // The turn key is part of the river key, so rivers after turns with different keys never
      // share a class, even when the river cards have equal keys.
      rivers.push_back({level.river_class[t * kCardCount + r], {turn_key, rule.river(board, rc, b.live)}});
    }
  }
  if (turn_exact) {
    // With an exact turn the class id is the live index itself, hence 49 classes for the 52 - 3
    // cards left.
    for (int c = 0; c < kCardCount; ++c) {
      if (b.live[c] == kBoardCard) continue;
      EXPECT_EQ(level.turn_class[c], b.live[c]);
    }
    EXPECT_EQ(level.turn_classes, 49u);
  } else {
    expect_first_appearance(turns, level.turn_classes);
  }
  // The river pairs carry the rule's turn key even when turn_exact is set, so that flag must not
  // change the river grouping.
  expect_first_appearance(rivers, level.river_classes);
}

TEST(AbstractionBuild, ClassTablesOfEveryTexture) {
  struct Case {
    Texture texture;
    bool turn_exact;
    // One rule per expected level, finest first.
    std::vector<const KeyRule*> rules;
  };
  const std::vector<Case> cases = {
      {Texture::none, false, {&kNoneRule}},
      {Texture::small, false, {&kSmallRule}},
      {Texture::medium, false, {&kMediumRule}},
      {Texture::large, false, {&kLargeRule, &kMediumRule}},
      {Texture::perfect, false, {&kPerfectRule, &kLargeRule, &kMediumRule}},
      {Texture::medium, true, {&kMediumRule}},
      {Texture::small, true, {&kSmallRule}},
      {Texture::large, true, {&kLargeRule, &kMediumRule}},
  };
  // A flop of three suits, one of a single suit and one of a single rank, so that the suit and
  // pairing parts of the keys both come into play.
  for (const char* flop : {"5c6dKh", "2h7hJh", "8s8d8c"}) {
    for (const Case& c : cases) {
      const Built b = build(flop, with_texture(c.texture, c.turn_exact));
      SCOPED_TRACE(std::string(flop) + " " + texture_name(c.texture) + (c.turn_exact ? " turnExact" : ""));
      // Must stop the test on a mismatch, because the loop below indexes the levels by the rule
      // count.
      ASSERT_EQ(b.abstraction.levels.size(), c.rules.size());
      // Only level 0 is expected to take exact turn classes; the coarser levels keep their
      // grouping.
      for (std::size_t i = 0; i < c.rules.size(); ++i)
        expect_level(b.abstraction.levels[i], *c.rules[i], b, c.turn_exact && i == 0);
    }
  }
}

TEST(AbstractionBuild, ClassCountsAndIdsOnARainbowFlop) {
  const Built none = build("5c6dKh", with_texture(Texture::none));
  EXPECT_EQ(none.abstraction.levels[0].turn_classes, 1u);
  EXPECT_EQ(none.abstraction.levels[0].river_classes, 1u);

  // Small: straight windows first (2c), then pairs (5d), then nothing (Tc);
  // a rainbow flop cannot reach three of a suit on the turn.
  const Built small_built = build("5c6dKh", with_texture(Texture::small));
  const TextureLevel& small = small_built.abstraction.levels[0];
  EXPECT_EQ(small.turn_classes, 3u);
  EXPECT_EQ(small.turn_class[card_of("2c")], 0);
  EXPECT_EQ(small.turn_class[card_of("5d")], 1);
  EXPECT_EQ(small.turn_class[card_of("Tc")], 2);

  // Medium: 10, 2, 9, 1, 8, 0, 12, 4 in order of first appearance.
  const Built medium_built = build("5c6dKh", with_texture(Texture::medium));
  const TextureLevel& medium = medium_built.abstraction.levels[0];
  EXPECT_EQ(medium.turn_classes, 8u);
  // 2c and 2s both fall in a straight window with the 5 and 6, but 2c is also the second club, so
  // their events are 10 and 2 and their ids 0 and 1. 9s has event 2 again and returns to id 1.
  const std::pair<const char*, int> ids[] = {{"2c", 0}, {"2d", 0}, {"2s", 1}, {"5d", 2}, {"5s", 3}, {"Ks", 3},
                                             {"Tc", 4}, {"Ts", 5}, {"Ac", 6}, {"As", 7}, {"9s", 1}};
  for (const auto& [c, id] : ids) EXPECT_EQ(medium.turn_class[card_of(c)], id) << c;

  const Built perfect = build("5c6dKh", with_texture(Texture::perfect));
  ASSERT_EQ(perfect.abstraction.levels.size(), 3u);
  const TextureLevel& finest = perfect.abstraction.levels[0];
  EXPECT_EQ(finest.turn_classes, 49u);
  // 49 turn cards times 48 river cards.
  EXPECT_EQ(finest.river_classes, 2352u);
  // Every ordered pair its own class, numbered in scan order.
  for (int t = 0; t < kCardCount; ++t)
    for (int r = 0; r < kCardCount; ++r) {
      const int lt = perfect.live[t], lr = perfect.live[r];
      if (t == r || lt == kBoardCard || lr == kBoardCard) continue;
      // Each turn owns a run of 48 ids, and rivers after the turn's own index move down by one to
      // close its gap. For turn index 1, river 0 gives 48 and river 2 gives 48 + 2 - 1 = 49.
      EXPECT_EQ(finest.river_class[t * kCardCount + r], lt * 48 + lr - (lr > lt ? 1 : 0));
    }
  // The middle level still tells every turn card apart; only the last falls back to the eight
  // event classes.
  EXPECT_EQ(perfect.abstraction.levels[1].turn_classes, 49u);
  EXPECT_EQ(perfect.abstraction.levels[2].turn_classes, 8u);
}

TEST(AbstractionBuild, TurnExactKeepsRiverClassesGroupedByTurnKey) {
  const Built grouped = build("5c6dKh", with_texture(Texture::medium));
  const Built exact = build("5c6dKh", with_texture(Texture::medium, true));
  const TextureLevel& g = grouped.abstraction.levels[0];
  const TextureLevel& e = exact.abstraction.levels[0];
  EXPECT_EQ(e.turn_classes, 49u);
  EXPECT_EQ(e.river_classes, g.river_classes);
  // Compares the whole table, since equal counts could hide a different numbering.
  EXPECT_EQ(e.river_class, g.river_class);
  // 2c and 2d are different turn classes now, but their rivers still share
  // classes because both turns have the same medium key.
  const Card c2 = card_of("2c"), d2 = card_of("2d"), s3 = card_of("3s");
  EXPECT_NE(e.turn_class[c2], e.turn_class[d2]);
  EXPECT_EQ(e.river_class[c2 * kCardCount + s3], e.river_class[d2 * kCardCount + s3]);
  // These are the default hand counts of the build helper: an exact turn keeps one row per hand.
  EXPECT_EQ(exact.abstraction.turn_rows, (std::array<std::uint64_t, 2>{100, 200}));
}

TEST(AbstractionBuild, ShapeDrivesTheStoreChains) {
  struct Case {
    Texture texture;
    bool turn_exact;
    std::uint32_t turn_levels;
    std::uint32_t river_levels;
    bool turn_packed;
  };
  // The third case has two levels but a turn chain of one: with an exact turn the coarser level
  // serves the river only. It is also the one case where the turn is packed.
  const Case cases[] = {
      {Texture::medium, false, 1, 1, false},
      {Texture::perfect, false, 3, 3, false},
      {Texture::large, true, 1, 2, true},
  };
  for (const Case& c : cases) {
    const Built b = build("5c6dKh", with_texture(c.texture, c.turn_exact));
    GameShape shape;
    // Street 0 is the flop here, so the calls below ask for the turn as 1 and the river as 2.
    shape.start_street = 0;
    shape.live_count = 49;
    shape.hands = {100, 200};
    fill_shape(b.abstraction, shape);
    SCOPED_TRACE(texture_name(c.texture));
    const ChainBlocks turn = street_blocks(shape, 1);
    const ChainBlocks river = street_blocks(shape, 2);
    // The level counts are asserted before the loops, which index the blocks and levels by them.
    ASSERT_EQ(turn.levels, c.turn_levels);
    ASSERT_EQ(river.levels, c.river_levels);
    for (std::uint32_t i = 0; i < turn.levels; ++i) EXPECT_EQ(turn.blocks[i], b.abstraction.levels[i].turn_classes);
    for (std::uint32_t i = 0; i < river.levels; ++i)
      EXPECT_EQ(river.blocks[i], b.abstraction.levels[i].river_classes);
    EXPECT_EQ(street_packed(shape, 1), c.turn_packed);
    // One river row per bucket, from the default of 30 buckets that with_texture leaves in place.
    EXPECT_EQ(street_rows(shape, 2, 1), 30u);
  }
}

TEST(AbstractionBuild, CellsStartEmpty) {
  const Built b = build("5c6dKh", AbstractionConfig{});
  for (int c = 0; c < kCardCount; ++c) {
    // peek looks without building, so null shows that the build left the cell for a later get to
    // fill.
    EXPECT_EQ(b.abstraction.turn_buckets[c].peek(), nullptr);
    EXPECT_EQ(b.abstraction.turn_evals[c].peek(), nullptr);
  }
  // The flop evaluation is the exception: it is ready after the build and equals one made directly
  // from the flop.
  EXPECT_EQ(b.abstraction.flop_eval.values, BoardEval::build(b.flop).values);
}

TEST(OnceCell, FilledOnceUnderConcurrentAccess) {
  OnceCell<std::vector<int>> cell;
  std::atomic<int> builds{0};
  // Each task writes only its own slot, so the vector needs no lock.
  std::vector<const std::vector<int>*> seen(256, nullptr);
  tbb::parallel_for(0, 256, [&](int i) {
    // The address behind the returned reference is kept rather than the value, so the checks below
    // can tell one shared object from equal copies.
    seen[i] = &cell.get([&] {
      builds.fetch_add(1);
      // Long enough that other threads arrive while the value is built.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return std::vector<int>{1, 2, 3};
    });
  });
  // A second build would mean that two callers both found the cell empty.
  EXPECT_EQ(builds.load(), 1);
  ASSERT_NE(cell.peek(), nullptr);
  for (const auto* p : seen) EXPECT_EQ(p, cell.peek());
  EXPECT_EQ(*cell.peek(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace plo
