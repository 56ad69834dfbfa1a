/*
 * Checks the ways to steer a game's play: locks on a whole decision or on single hands, a range
 * aimed at target shares, and a profile for one seat. The first tests feed the plain rules from
 * tables, without a game. The later ones build a small game, iterate it, reach a decision by a
 * path of actions and cards, steer it, and look at the store and the view. Refusals are checked as
 * closely as successes: the error text must match and the game must stay as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/solver/game.h"
#include "core/solver/steering/profile.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::make_game;
using testing::store_image;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr const char* kBadShares =
    "A locked strategy needs one frequency per action, none negative and not all zero.";

// An accepted row is divided by its total, so {2, 2, 0} over 4 gives {0.5, 0.5, 0}. The length
// must equal the action count, and a row for no actions is refused too, which is why an empty
// output can stand for a refusal.
TEST(Shares, NormaliseOrRefuse) {
  struct Case {
    std::vector<float> in;
    std::uint64_t actions;
    std::vector<float> out;  // empty: refused
  };
  const Case cases[] = {
      {{2, 2, 0}, 3, {0.5f, 0.5f, 0}},
      {{-0.0f, 1, 3}, 3, {0, 0.25f, 0.75f}},
      {{3e38f, 3e38f}, 2, {0.5f, 0.5f}},  // a total beyond f32 still divides
      {{0, 0, 0}, 3, {}},
      {{1, -1, 1}, 3, {}},
      {{1, 1}, 3, {}},
      {{1, kNaN, 1}, 3, {}},
      {{1, kInf}, 2, {}},
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    auto s = Game::shares(c.in, c.actions);
    if (c.out.empty()) {
      ASSERT_FALSE(s) << c.in.size();
      EXPECT_EQ(s.error(), kBadShares);
      continue;
    }
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->size(), c.out.size());
    for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_FLOAT_EQ((*s)[i], c.out[i]);
  }
}

Action act(ActionKind kind, std::int32_t amount = 0) { return Action{kind, amount}; }

// Facing a bet, fold and raise are scaled and call takes what is left; when the two pass 1 they
// are divided by their sum and call gets 0. With no bet to face, the bets are scaled or lifted and
// check takes the rest.
TEST(ProfileRule, FacingABetAndFreeToCheck) {
  using enum ActionKind;
  const std::vector<Action> facing = {act(kFold), act(kCall), act(kRaise, 3000)};
  const std::vector<Action> two_bets = {act(kCheck), act(kBet, 500), act(kBet, 1000)};
  struct Case {
    Profile profile;
    std::vector<Action> actions;
    std::vector<float> in, out;
  };
  // Profile values run fold, raise and bet factor, then bet and raise minimum. First case: fold
  // 0.5 x 1.4 = 0.7, raise stays 0.2, call is left 0.1. Second: fold 0.6 x 2 = 1.2 and raise 0.3
  // make 1.5, giving 0.8 and 0.2. A bet minimum of 0.25 over two unplayed bets is split evenly,
  // 0.125 each.
  const Case cases[] = {
      {{1.4f, 1, 1, 0, 0}, facing, {0.5f, 0.3f, 0.2f}, {0.7f, 0.1f, 0.2f}},
      {{2, 1, 1, 0, 0}, facing, {0.6f, 0.1f, 0.3f}, {0.8f, 0.0f, 0.2f}},
      {{1, 1, 1, 0.25f, 0}, {act(kCheck), act(kBet, 500)}, {1, 0}, {0.75f, 0.25f}},
      {{1, 1, 1, 0.25f, 0}, two_bets, {1, 0, 0}, {0.75f, 0.125f, 0.125f}},
      {{1, 1, 1, 0, 0}, two_bets, {0.2f, 0.3f, 0.5f}, {0.2f, 0.3f, 0.5f}},
      {{1, 1, 1, 0, 0}, facing, {0.5f, 0.3f, 0.2f}, {0.5f, 0.3f, 0.2f}},
      // A raise minimum lifts an unplayed raise; fold and raise then share.
      {{1, 1, 1, 0, 0.4f}, facing, {0.8f, 0.2f, 0.0f}, {0.8f / 1.2f, 0.0f, 0.4f / 1.2f}},
      {{0, 0, 1, 0, 0}, {act(kFold), act(kCall)}, {0.7f, 0.3f}, {0.0f, 1.0f}},
      // Fewer entries than actions: only the given positions count.
      {{1, 1, 3, 0, 0}, two_bets, {0.8f, 0.1f}, {0.7f, 0.3f}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = c.profile.apply(c.actions, c.in);
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], 1e-6) << i;
  }
}

// The cases put factors in 0 to 10 and minimums in 0 to 1, ends included. NaN needs its own case
// because it compares false with each bound, so a test for being outside the range would let it
// through.
TEST(ProfileRule, ValidRanges) {
  EXPECT_TRUE((Profile{10, 0, 1, 1, 0}.valid()));
  EXPECT_FALSE((Profile{1, 11, 1, 0, 0}.valid()));
  EXPECT_FALSE((Profile{1, 1, 1, 1.5f, 0}.valid()));
  EXPECT_FALSE((Profile{10.5f, 1, 1, 0, 0}.valid()));
  EXPECT_FALSE((Profile{-0.1f, 1, 1, 0, 0}.valid()));
  EXPECT_FALSE((Profile{1, kNaN, 1, 0, 0}.valid()));
  EXPECT_FALSE((Profile{1, 1, kInf, 0, 0}.valid()));
  EXPECT_FALSE((Profile{1, 1, 1, 0, -kInf}.valid()));
}

// Fold, raise and bet are required, by name or in that order in an array, and the two minimums
// default to 0. Unknown fields are skipped, a repeated one is refused. The column in an error is
// where reading stopped: for [1,2] it is 5, the closing bracket.
TEST(ProfileJson, ObjectArrayNullAndErrors) {
  struct Case {
    const char* text;
    // Empty when the text is null, which is accepted and yields no profile; refused cases never
    // compare it.
    std::optional<Profile> want;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"null", std::nullopt, nullptr},
      {R"({"fold":1.5,"raise":0,"bet":2,"other":"x"})", Profile{1.5f, 0, 2, 0, 0}, nullptr},
      {R"({"fold":1,"raise":1,"bet":1,"betMin":0.25,"raiseMin":0.5})", Profile{1, 1, 1, 0.25f, 0.5f}, nullptr},
      {"[1,2,3]", Profile{1, 2, 3, 0, 0}, nullptr},
      {"[1,2,3,0.5,0.25]", Profile{1, 2, 3, 0.5f, 0.25f}, nullptr},
      {"[1,2]", std::nullopt, "invalid length 2, expected struct Profile with 5 elements at line 1 column 5"},
      {"[1,2,3,4,5,6]", std::nullopt, "invalid length 6, expected fewer elements in array at line 1 column 13"},
      {R"({"fold":1,"raise":1})", std::nullopt, "missing field `bet` at line 1 column 20"},
      {R"({"fold":1,"fold":1,"raise":1,"bet":1})", std::nullopt, "duplicate field `fold` at line 1 column 16"},
      {R"({"fold":"x","raise":1,"bet":1})", std::nullopt,
       "invalid type: string \"x\", expected f32 at line 1 column 11"},
      {"true", std::nullopt, "invalid type: boolean `true`, expected struct Profile at line 1 column 4"},
  };
  for (const Case& c : cases) {
    auto got = read_profile(c.text);
    if (c.error) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(BoardPins, PinUnpinAndDropEmptyRecords) {
  Store store;
  store.actions = 2;
  const std::vector<std::uint64_t> hands = {1, 3};
  // Given hand by hand: hand 1 plays 0.25 and 0.75, hand 3 plays 1 and 0. The store turns this
  // round to action by action over all 4 hands, with zeros for the hands not pinned.
  const std::vector<float> rows = {0.25f, 0.75f, 1.0f, 0.0f};
  store.pin_on_board(0x7, 4, hands, rows);
  store.pin_on_board(0x70, 4, std::vector<std::uint64_t>{0}, std::vector<float>{0.5f, 0.5f});
  ASSERT_EQ(store.pins.size(), 2u);
  const BoardPins& first = store.pins[0];
  EXPECT_EQ(first.flags, (std::vector<std::uint8_t>{0, 1, 0, 1}));
  // Action-major: entry a x H + h.
  EXPECT_EQ(first.rows, (std::vector<float>{0, 0.25f, 0, 1.0f, 0, 0.75f, 0, 0.0f}));
  // Indices beyond the flags are skipped; the record stays while a hand is pinned.
  store.unpin_on_board(0x7, std::vector<std::uint32_t>{1, 99});
  ASSERT_EQ(store.pins.size(), 2u);
  store.unpin_on_board(0x7, std::vector<std::uint32_t>{3});
  ASSERT_EQ(store.pins.size(), 1u);
  EXPECT_EQ(store.pins[0].key, 0x70u);
  store.unpin_on_board(0x70, std::nullopt);
  EXPECT_TRUE(store.pins.empty());
}

// A monotone spade flop with suit twins; its turn and river stores are packed.
const char* kMonotone =
    R"({"board":"As 7s 2s","pot":10,"stack":20,)"
    R"("ranges":["KcQcKdQd KcQcKhQh KdQdKhQh Ks9s8c8d Ks9s8c8h Ks9s8d8h",)"
    R"("JcJdTcTd JcJhTcTh JdJhTdTh QsJs3c3d QsJs3c3h QsJs3d3h"],)"
    R"("sizes":[[{"bet":[50]},{"bet":[50]},{"bet":[50]}],[{"bet":[50]},{"bet":[50]},{"bet":[50]}]],"maxRaises":1)";

// The base text ends without its closing brace so that extra members can follow; such an addition
// must begin with a comma.
std::string monotone(const std::string& extra = "") { return std::string(kMonotone) + extra + "}"; }

std::int32_t card_step(const char* text) { return static_cast<std::int32_t>(*parse_card(text)); }

// check, check, Kc, check, check, 4d: the first player's river decision.
std::vector<PathStep> river_path() {
  return {PathStep::action(0), PathStep::action(0), PathStep::card(card_step("Kc")),
          PathStep::action(0), PathStep::action(0), PathStep::card(card_step("4d"))};
}

// Finds a hand's index in a player's range from eight characters, two per card. The cards are
// sorted downwards because whole hands are compared. An unknown hand fails the test but returns 0,
// since a fatal assertion cannot leave a function that returns a value.
std::uint32_t hand_of(const Game& g, int p, const char* text) {
  const Hand wanted = [&] {
    Hand h{};
    for (int i = 0; i < 4; ++i) h[i] = *parse_card(std::string(text + 2 * i, 2));
    std::sort(h.begin(), h.end(), std::greater<>());
    return h;
  }();
  for (std::uint32_t i = 0; i < g.ranges[p].size(); ++i)
    if (g.ranges[p].hands[i] == wanted) return i;
  ADD_FAILURE() << text;
  return 0;
}

TEST(LockHands, RefusalsLeaveTheGameAsItWas) {
  auto first = make_game(monotone());
  ASSERT_TRUE(first);
  // A budget that holds the game but not one more widened river store.
  const double tight_mb = static_cast<double>(first->complete_memory_bytes + 1000) / 1048576.0;
  // The first build only measures the need; this one gets it as a limit. Six printed decimals of a
  // megabyte are steps of about one byte, so the 1,000 spare bytes survive the conversion.
  auto g = make_game(monotone(R"(,"maxMemoryMb":)" + std::to_string(tight_mb)));
  ASSERT_TRUE(g);
  for (int i = 0; i < 5; ++i) g->iterate();
  const std::uint32_t node = *g->follow_actions(river_path());
  const std::uint32_t kc_hand = hand_of(*g, 0, "KcQcKdQd");
  const std::uint32_t free_hand = hand_of(*g, 0, "KdQdKhQh");
  const std::vector<std::uint8_t> image = store_image(*g);
  // The flop is all spades, which leaves clubs, diamonds and hearts to trade places: three pairs.
  // A successful hold empties this list, so its size shows whether a refused call went too far.
  ASSERT_EQ(g->swaps.size(), 3u);

  struct Case {
    std::vector<PathStep> path;
    std::vector<std::uint32_t> hands;
    std::vector<float> rows;
    std::string error;
  };
  const std::vector<PathStep> flop_deal = {PathStep::action(0), PathStep::action(0)};
  // The range has six hands, so index 6 is the first one past the end. KcQcKdQd cannot be held
  // once Kc is dealt, and an empty list ends in the same refusal. Three frequencies do not fit one
  // hand with two actions. The last request is valid in itself and fails only on memory.
  const Case cases[] = {
      {{PathStep::action(7)}, {0}, {}, "The action path does not match the tree."},
      {{PathStep::action(0), PathStep::action(0), PathStep::card(card_step("As"))}, {0}, {},
       "That card is already on the board."},
      {flop_deal, {0}, {}, "Only a decision can be locked."},
      {river_path(), {free_hand}, {1, 2, 3}, kBadShares},
      {river_path(), {free_hand, 6}, {}, "A hand to lock is not in the range."},
      {river_path(), {kc_hand}, {}, "None of these hands can be held on this board."},
      {river_path(), {}, {}, "None of these hands can be held on this board."},
      {river_path(), {free_hand}, {1, 0},
       "Holding hands here needs 0.0 GB more memory, beyond the 0.0 GB available to this spot."},
  };
  for (const Case& c : cases) {
    Status st = g->lock_hands(c.path, c.hands, c.rows, true);
    ASSERT_FALSE(st) << c.error;
    EXPECT_EQ(st.error(), c.error);
    EXPECT_EQ(store_image(*g), image) << c.error;
    EXPECT_EQ(g->swaps.size(), 3u) << c.error;
    EXPECT_TRUE(g->stores[node]->is_packed()) << c.error;
    EXPECT_EQ(g->widened_bytes, 0u);
    EXPECT_EQ(g->steered_count(), 0u);
  }
  // A whole-decision lock refuses single hands too, and changes nothing.
  ASSERT_TRUE(g->lock(river_path(), std::nullopt));
  const std::vector<std::uint8_t> locked_image = store_image(*g);
  Status st = g->lock_hands(river_path(), std::vector<std::uint32_t>{free_hand}, {}, true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "This decision is already locked for every hand. Unlock it first.");
  EXPECT_EQ(store_image(*g), locked_image);
  // Unlike a hand lock, a lock for every hand leaves the suit swaps in place.
  EXPECT_EQ(g->swaps.size(), 3u);
}

TEST(LockHands, HoldingWidensWithinTheBudgetAndSurvivesIterations) {
  auto g = make_game(monotone());
  ASSERT_TRUE(g);
  for (int i = 0; i < 5; ++i) g->iterate();
  const std::uint64_t estimate = g->memory_bytes;
  const std::uint32_t node = *g->follow_actions(river_path());
  const Store& store = *g->stores[node];
  // Packed, an entry costs 2 + 2 bytes and each action row 8 bytes of scales; in 32-bit form an
  // entry costs 8. Widening therefore adds 4 bytes per entry and gives back 8 per row. For
  // 7,203,000 entries in 7,203 rows that is 28,812,000 - 57,624 = 28,754,376 bytes.
  const std::uint64_t entries = store.entries(), scales = store.blocks * store.actions;
  const std::uint32_t kc_hand = hand_of(*g, 0, "KcQcKdQd");
  const std::uint32_t free_hand = hand_of(*g, 0, "KdQdKhQh");

  // One of the two hands touches the dealt Kc and is left out.
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{kc_hand, free_hand},
                            std::vector<float>{3, 1}, true));
  EXPECT_FALSE(store.is_packed());
  // One held hand breaks the suit symmetry: trading clubs for diamonds turns KdQdKhQh into
  // KcQcKhQh, which is not held, so the swaps can no longer be used.
  EXPECT_TRUE(g->swaps.empty());
  EXPECT_EQ(g->memory_bytes, estimate);
  EXPECT_EQ(g->widened_bytes, entries * 4 - scales * 8);
  EXPECT_EQ(store.locked_rows, 1u);
  EXPECT_EQ(g->steered_count(), 1u);
  // Holding it again neither counts it twice nor widens again.
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{free_hand}, {}, true));
  EXPECT_EQ(store.locked_rows, 1u);
  EXPECT_EQ(g->widened_bytes, entries * 4 - scales * 8);

  // The strategy runs action by action over the whole range, so the second action of a hand sits
  // one range length further on.
  const auto play = [&] {
    auto v = g->locate_with(river_path(), false);
    EXPECT_TRUE(v) << v.error();
    const std::size_t hands = g->ranges[0].size();
    return std::vector<float>{v->strategy[free_hand], v->strategy[hands + free_hand]};
  };
  g->reset_average();
  for (int i = 0; i < 5; ++i) g->iterate();
  // Cleared again after iterating, so the held 3:1 split must come through with no average
  // gathered since.
  g->reset_average();
  EXPECT_NEAR(play()[0], 0.75f, 1e-6);
  EXPECT_NEAR(play()[1], 0.25f, 1e-6);
  auto view = g->locate_with(river_path(), false);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->locked_hands.size(), g->ranges[0].size());
  EXPECT_EQ(view->locked_hands[free_hand], 1);
  EXPECT_EQ(view->locked_hands[kc_hand], 0);

  // Releasing an index beyond the range is skipped; releasing the hand
  // drops the flags.
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{99, free_hand}, {}, false));
  EXPECT_EQ(store.locked_rows, 0u);
  EXPECT_TRUE(store.row_locks.empty());
  EXPECT_EQ(g->steered_count(), 0u);
}

TEST(Locks, WholeDecisionLockClearsRangeLockAndHandLocks) {
  auto g = make_game(monotone());
  ASSERT_TRUE(g);
  g->iterate();
  const std::uint32_t node = *g->follow_actions(river_path());
  const Store& store = *g->stores[node];
  ASSERT_TRUE(g->lock_range(river_path(), std::vector<float>{1, 1}));
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{hand_of(*g, 0, "KdQdKhQh")}, {}, true));
  EXPECT_TRUE(store.aim);
  // Both kinds of steering sit on one decision, and the count is of decisions, so it is 1 and not
  // 2.
  EXPECT_EQ(g->steered_count(), 1u);
  ASSERT_TRUE(g->lock(river_path(), std::vector<float>{1, 3}));
  EXPECT_TRUE(store.locked);
  EXPECT_FALSE(store.aim);
  EXPECT_EQ(store.locked_rows, 0u);
  g->reset_average();
  auto v = g->locate_with(river_path(), false);
  ASSERT_TRUE(v);
  for (std::size_t h = 0; h < g->ranges[0].size(); ++h) EXPECT_NEAR(v->strategy[h], 0.25f, 1e-3);
  // Locks cover every runout, yet the path's cards must be cards the spot can
  // deal, as for unlock: a refusal changes nothing.
  // A card beyond the deck is named as such, not as a card on the board.
  std::vector<PathStep> any_card = river_path();
  any_card[2] = PathStep::card(999);
  const std::string no_card = "A card in the path is not one of the 52 cards.";
  EXPECT_EQ(g->lock_range(any_card, std::vector<float>{1, 1}).error(), no_card);
  EXPECT_EQ(g->lock(any_card, std::nullopt).error(), no_card);
  EXPECT_TRUE(store.locked);
  EXPECT_FALSE(store.aim);
  EXPECT_EQ(g->unlock(std::span<const PathStep>(any_card)).error(), no_card);
  ASSERT_TRUE(g->unlock(std::span<const PathStep>(river_path())));
  EXPECT_EQ(g->steered_count(), 0u);
}

// All five board cards are out, so play is one betting round. The second player has no bet sizes:
// after a check it can only check, after a bet it folds or calls.
const char* kRiver =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";

TEST(Profiles, RefusalsAndWhatAProfileLeavesAlone) {
  auto g = make_game(kRiver);
  ASSERT_TRUE(g);
  // Fold and raise factors of 0 push everything into calling when facing a bet, which gives the
  // targets {0, 1} below.
  const Profile calls{0, 0, 1, 0, 0};
  EXPECT_EQ(g->apply_profile(1, calls).error(), kProfileUnsolved);
  for (int i = 0; i < 50; ++i) g->iterate();
  EXPECT_EQ(g->apply_profile(2, calls).error(), kProfileRefused);
  EXPECT_EQ(g->apply_profile(2, std::nullopt).error(), kProfileRefused);  // never fatal
  EXPECT_EQ(g->apply_profile(0, Profile{10.5f, 1, 1, 0, 0}).error(), kProfileRefused);
  EXPECT_EQ(g->steered_count(), 0u);

  // The second player's decisions: [0] (check only) and [1] (fold or call).
  const std::vector<PathStep> facing = {PathStep::action(1)};
  ASSERT_TRUE(g->apply_profile(1, calls));
  EXPECT_EQ(g->profiled_counts(), (std::array<std::uint64_t, 2>{0, 2}));
  // Copied, not referenced: the next profile rewrites the aim in the store, and the old base is
  // needed for comparison.
  const Aim first = *g->stores[*g->follow_actions(facing)]->aim;
  ASSERT_TRUE(first.base);
  EXPECT_EQ(first.targets, (std::vector<float>{0, 1}));
  // A second profile starts from the first one's base.
  for (int i = 0; i < 50; ++i) g->iterate();
  // Neutral factors make the targets equal the base. Had this profile started from play already
  // shaped by the first, which always calls, the targets would stay near {0, 1} instead.
  ASSERT_TRUE(g->apply_profile(1, Profile{1, 1, 1, 0, 0}));
  const Aim& second = *g->stores[*g->follow_actions(facing)]->aim;
  EXPECT_EQ(*second.base, *first.base);
  ASSERT_EQ(second.targets.size(), 2u);
  for (int a = 0; a < 2; ++a) EXPECT_NEAR(second.targets[a], (*first.base)[a], 1e-6);

  // A range lock of the seat stays when the profile goes, and a new profile
  // leaves it alone.
  ASSERT_TRUE(g->lock_range(facing, std::vector<float>{1, 1}));
  ASSERT_TRUE(g->apply_profile(1, calls));
  // An aim without a base is how a range lock differs from a profile's aim; the seat's profiled
  // count drops from 2 to 1 accordingly.
  EXPECT_FALSE(g->stores[*g->follow_actions(facing)]->aim->base);
  EXPECT_EQ(g->profiled_counts(), (std::array<std::uint64_t, 2>{0, 1}));
  ASSERT_TRUE(g->apply_profile(1, std::nullopt));
  EXPECT_FALSE(g->profiles[1].on);
  EXPECT_EQ(g->profiled_counts(), (std::array<std::uint64_t, 2>{0, 0}));
  EXPECT_EQ(g->steered_count(), 1u);
}

TEST(ReadPlay, RootRecordAndOffTarget) {
  auto g = make_game(kRiver);
  ASSERT_TRUE(g);
  // With nothing aimed there is no distance to measure; 0 would wrongly read as being on target.
  EXPECT_TRUE(std::isnan(g->off_target()));
  for (int i = 0; i < 20; ++i) g->iterate();
  std::vector<Seen> seen;
  g->read_play(0, g->root_context(), 0, g->ranges[0].weights, g->ranges[1].weights, seen);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].node, 0u);
  EXPECT_DOUBLE_EQ(seen[0].weight, 1.0);
  auto root = g->locate_with({}, false);
  ASSERT_TRUE(root);
  // Both hands weigh the same: the shares are the mean of the two rows.
  EXPECT_NEAR(seen[0].shares[0], (root->strategy[0] + root->strategy[1]) / 2, 1e-6);
  // Reading again adds nothing already met.
  const std::size_t n = seen.size();
  g->read_play(0, g->root_context(), 0, g->ranges[0].weights, g->ranges[1].weights, seen);
  EXPECT_EQ(seen.size(), n);

  // Aimed at what the root plays now, the figure is 0; at the opposite, the
  // distance in per cent.
  const std::vector<float> now = {seen[0].shares[0], seen[0].shares[1]};
  ASSERT_TRUE(g->lock_range({}, now));
  EXPECT_NEAR(g->off_target(), 0.0, 1e-3);
  ASSERT_TRUE(g->lock_range({}, std::vector<float>{now[1], now[0]}));
  EXPECT_NEAR(g->off_target(), 100.0 * std::fabs(now[0] - now[1]), 1e-3);
}

}  // namespace
}  // namespace plo
