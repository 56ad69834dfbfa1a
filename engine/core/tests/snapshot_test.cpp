/*
 * Checks that a saved solve restored into a newly built game goes on as the same solve, and that
 * damaged or foreign bytes are refused with the game left as it was. Most tests build a small
 * spot, run a few iterations, save, restore into a second game and save again, taking equal bytes
 * for equal state. The damage tests patch single fields at offsets from chain_at and
 * pins_in_store, which repeat the layout by hand and must change together with it. Older layouts
 * come from encode_version.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "core/formats/snapshot.h"
#include "core/solver/game.h"
#include "core/solver/steering/profile.h"
#include "game_fixture.h"
#include "snapshot_encoder.h"

namespace plo {
namespace {

using testing::encode_version;
using testing::make_game;
using testing::store_image;
using Bytes = std::vector<std::uint8_t>;

// Two hands against one on a complete board: there is no deck, and the snapshot is small enough to
// state its size exactly. The two variants below each change one thing, a third hand in the first
// range and a second bet size in one entry, so that each meets a single refusal.
const std::string kRiver =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";
const std::string kRiverMoreHands =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h 3d4d5c6c","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";
const std::string kRiverOtherTree =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[50,100]}],[{},{},{}]]})";
// A tiny abstracted flop: flop stores exact, turn and river stores bucketed.
const std::string kFlop =
    R"({"board":"Qs 8d 3c","pot":10,"stack":20,"ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s","JhTh9d8h QcJcTdTs 7s7c5d4d"],)"
    R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],"maxRaises":1,)"
    R"("abstraction":{"buckets":3,"boards":4}})";
// A monotone spade flop with suit twins; its turn and river stores are packed.
const std::string kMonotone =
    R"({"board":"As 7s 2s","pot":10,"stack":20,)"
    R"("ranges":["KcQcKdQd KcQcKhQh KdQdKhQh Ks9s8c8d Ks9s8c8h Ks9s8d8h",)"
    R"("JcJdTcTd JcJhTcTh JdJhTdTh QsJs3c3d QsJs3c3h QsJs3d3h"],)"
    R"("sizes":[[{"bet":[50]},{"bet":[50]},{"bet":[50]}],[{"bet":[50]},{"bet":[50]},{"bet":[50]}]],"maxRaises":1})";

// A failed snapshot is recorded as a test failure and comes back as empty bytes, so the caller can
// go on without reading a missing value.
Bytes save(const Game& g, bool compact = false) {
  auto s = g.snapshot_as(compact);
  EXPECT_TRUE(s) << s.error();
  return s ? *s : Bytes{};
}

// Success is turned into a string too, so one comparison covers both outcomes. The restore runs on
// g itself: after "restored" the game has changed.
std::string refusal(Game& g, const Bytes& bytes) {
  Status s = g.restore(bytes);
  return s ? std::string("restored") : s.error();
}

// Copied with memcpy because the offset need not be aligned: behind the 108-byte header and 49
// deck cards of one byte, the first store starts at 157.
void set_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void set_f32(Bytes& b, std::size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// Where the chain of decision `node` begins in a snapshot of `g`.
std::size_t chain_at(const Game& g, std::uint32_t node, bool compact = false) {
  // Node slots without a store write nothing and are skipped. For a slot with one, saved_bytes has
  // to span the store and those chained behind it, or later nodes would be misplaced.
  std::size_t at = snapshot::kHeaderBytes + g.deck.size();
  for (std::uint32_t i = 0; i < node; ++i)
    if (g.stores[i]) at += snapshot::saved_bytes(*g.stores[i], compact);
  return at;
}

// Where the pin count of a store lies, from the start of the store.
std::size_t pins_in_store(const Store& s) {
  // Holds for resumable snapshots. 16 is four words: entry count, visit count, lock flag and row
  // lock count. Then come the row locks, the visits, the form word and the body. With 2 blocks, 2
  // actions and 12 entries a packed body and its form word take 4 + 32 + 48 = 84 bytes, a float
  // one 4 + 96 = 100.
  return 16 + s.row_locks.size() + 4 * s.visits.size() +
         (s.is_packed() ? 4 + 8 * s.blocks * s.actions + 4 * s.entries() : 4 + 8 * s.entries());
}

TEST(Snapshot, KnownBytesOfTheRiverSpot) {
  auto g = make_game(kRiver);
  ASSERT_TRUE(g);
  const Bytes resumable = save(*g);
  const Bytes compact = save(*g, true);
  // The sum is 108 for the header, 28 fixed bytes for each of three stores, 8 for each of their 7
  // entries and 8 for the profiles: 108 + 84 + 56 + 8. Compact drops the form word and keeps 2
  // bytes an entry: 108 + 72 + 14 + 8 = 202.
  EXPECT_EQ(resumable.size(), 256u);
  EXPECT_EQ(compact.size(), 202u);
  // In order: four letters, version 7, flags, iteration 0, range sizes 2 and 1, 6 tree nodes, deck
  // position and deck size 0, and the 8 bytes of the random generator's state. Numbers lie low
  // byte first.
  const Bytes head = {0x50, 0x4C, 0x4F, 0x53, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0, 0, 0,
                      0x06, 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0x0B, 0xF1, 0x0F, 0xED, 0x5E, 0, 0, 0};
  for (const Bytes* b : {&resumable, &compact}) {
    Bytes expected = head;
    // The lowest bit of the flags word marks a compact snapshot.
    if (b == &compact) expected[8] = 1;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b->begin()));
    // Eight running sums of 8 bytes, still zero because no iteration has run.
    EXPECT_TRUE(std::all_of(b->begin() + 44, b->begin() + 108, [](std::uint8_t x) { return x == 0; }));
    // Two profile slots, both off.
    EXPECT_TRUE(std::all_of(b->end() - 8, b->end(), [](std::uint8_t x) { return x == 0; }));
  }
}

TEST(Snapshot, SharesOfABody) {
  struct Case {
    std::vector<float> values;
    std::uint64_t actions, rows;
    std::vector<std::uint16_t> shares;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A share is the value's part of its row's sum, times 65535 and rounded: 1 of 4 is 16383.75, so
  // 0x4000, and 2 of 4 is 32767.5, so 0x8000. A row that sums to zero or NaN has no shares and
  // stays 0. Values lie action by action: in the last case row 0 owns the 1 and the 3, row 1 the 0
  // and the 2.
  const Case cases[] = {
      {{1, 1, 2}, 3, 1, {0x4000, 0x4000, 0x8000}},
      {{1, 1, 1}, 3, 1, {0x5555, 0x5555, 0x5555}},
      {{3, 0, 0}, 3, 1, {0xFFFF, 0, 0}},
      {{0, 0, 0}, 3, 1, {0, 0, 0}},
      {{nan, 1, 1}, 3, 1, {0, 0, 0}},
      // Two rows of one block, then a trailing incomplete block that stays zero.
      {{1, 0, 3, 2, 5}, 2, 2, {0x4000, 0, 49151, 0xFFFF, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(snapshot::shares(c.values, c.actions, c.rows), c.shares);
}

TEST(Snapshot, RefusalsInTheirOrder) {
  auto g = make_game(kRiver);
  ASSERT_TRUE(g);
  for (int i = 0; i < 3; ++i) g->iterate();
  const Bytes good = save(*g);
  auto more = make_game(kRiverMoreHands);
  auto other_tree = make_game(kRiverOtherTree);
  ASSERT_TRUE(more && other_tree);
  const Bytes plos = {'P', 'L', 'O', 'S'};
  auto with = [](Bytes b, std::initializer_list<std::uint8_t> tail) {
    b.insert(b.end(), tail);
    return b;
  };
  Bytes appended = good;
  appended.push_back(0);
  Bytes v0 = good;
  set_u32(v0, 4, 0);
  struct Case {
    Game* game;
    Bytes bytes;
    std::string error;
  };
  const std::string fit = "The saved solve does not fit this spot: ";
  // The inputs show which check comes first. Three letters are too short to be judged, and 16
  // wrong ones are not a snapshot. Version 8 is called newer although nothing follows it, so the
  // version is tested before the length; version 0 gets the same answer. Wrong spots are tried
  // with undamaged bytes, so the fit alone can refuse them.
  const Case cases[] = {
      {g.get(), {'P', 'L', 'O'}, snapshot::kCutShort},
      {g.get(), Bytes(16, 'x'), snapshot::kNotSnapshot},
      {g.get(), with(plos, {1, 0, 0}), snapshot::kCutShort},
      {g.get(), with(plos, {8, 0, 0, 0}), snapshot::kNewer},
      {g.get(), with(plos, {7, 0, 0, 0, 0, 0, 0, 0}), snapshot::kCutShort},
      {g.get(), v0, snapshot::kNewer},
      {g.get(), Bytes(good.begin(), good.begin() + 20), snapshot::kCutShort},
      {g.get(), Bytes(good.begin(), good.end() - 1), snapshot::kCutShort},
      {g.get(), appended, snapshot::kHoldsMore},
      {more.get(), good, fit + "the first range differs. It was saved from a different spot or an older version."},
      {other_tree.get(), good, fit + "the betting tree differs. It was saved from a different spot or an older version."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(*c.game, c.bytes), c.error) << c.bytes.size();
}

TEST(Snapshot, ResumableRoundTripIsExact) {
  // The river spot has float stores, the monotone flop packed ones, so both body forms make the
  // trip.
  for (const std::string& spot : {kRiver, kMonotone}) {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    for (int i = 0; i < 4; ++i) g->iterate();
    const Bytes saved = save(*g);
    auto fresh = make_game(spot);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(refusal(*fresh, saved), "restored");
    EXPECT_EQ(save(*fresh), saved);
    EXPECT_EQ(store_image(*fresh), store_image(*g));
    EXPECT_EQ(fresh->iteration, 4u);
    EXPECT_TRUE(fresh->resumable);
  }
}

// The stores are written side by side, each at the place its size gives it:
// the bytes must be those of writing them one after the other, at any
// thread count.
TEST(Snapshot, StoresWrittenSideBySideAreTheSequentialBytes) {
  for (const std::string& spot : {kMonotone, kFlop}) {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    for (int i = 0; i < 3; ++i) g->iterate();
    for (const bool compact : {false, true}) {
      Bytes one, many;
      // The arena limits how many threads the snapshot may use: first one, then up to four.
      tbb::task_arena(1).execute([&] { one = save(*g, compact); });
      tbb::task_arena(4).execute([&] { many = save(*g, compact); });
      EXPECT_EQ(one, many);
      const std::size_t head = snapshot::kHeaderBytes + g->deck.size();
      ASSERT_GT(many.size(), head);
      // The header and deck are taken from the snapshot itself, since the stores are what is
      // tested. Each save appends its store behind them.
      Bytes in_order(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(head));
      for (const auto& store : g->stores)
        if (store) store->save(compact, in_order);
      // Less or equal, because the statistics and profiles that follow the stores are not rebuilt
      // here.
      ASSERT_LE(in_order.size(), many.size());
      EXPECT_TRUE(std::equal(in_order.begin(), in_order.end(), many.begin())) << spot << " compact " << compact;
    }
  }
}

// The size is told before the bytes are made (the engine sends it ahead of
// them): it must be the size of what then comes, for every kind of store.
TEST(Snapshot, TheSizeToldBeforehandIsTheSnapshots) {
  for (const std::string& spot : {kRiver, kMonotone, kFlop}) {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    for (int i = 0; i < 3; ++i) g->iterate();
    if (spot == kFlop) {
      // The lock gives the root store an aim, whose arrays grow with the store, so the size told
      // must count them too.
      ASSERT_TRUE(g->lock_range({}, std::vector<float>{1, 1}));
    }
    for (const bool compact : {false, true}) {
      std::vector<std::uint64_t> told;
      auto s = g->snapshot_as(compact, [&](std::uint64_t n) { told.push_back(n); });
      ASSERT_TRUE(s) << s.error();
      // The size must be told exactly once; a second call would show here even if it gave the same
      // number.
      ASSERT_EQ(told.size(), 1u) << spot << " compact " << compact;
      EXPECT_EQ(told[0], s->size()) << spot << " compact " << compact;
      EXPECT_EQ(*s, save(*g, compact));
    }
  }
}

// Passed on a window at a time as it is made (the engine sends each window
// down its pipe at once): the pieces, in order, are the whole snapshot's bytes
// for any window, the size comes before the first of them, and a window
// smaller than every store still moves the stores one by one.
TEST(Snapshot, PiecesAsMadeAreTheWholeSnapshot) {
  for (const std::string& spot : {kRiver, kMonotone, kFlop}) {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    for (int i = 0; i < 3; ++i) g->iterate();
    std::size_t stores = 0;
    for (const auto& s : g->stores) stores += s ? 1 : 0;
    for (const bool compact : {false, true}) {
      const Bytes whole = save(*g, compact);
      // One byte is less than any store takes, so each chain goes alone. At 700 the number of
      // pieces depends on the store sizes, so only the joined bytes are checked for it.
      for (const std::uint64_t window : {std::uint64_t{1}, std::uint64_t{700}, Game::kSnapshotWindowBytes}) {
        std::vector<std::uint64_t> told;
        Bytes joined;
        std::size_t pieces = 0;
        // The size callback also checks that no piece has arrived yet, which fixes the order of
        // the two callbacks.
        const Status made = g->snapshot_stream(
            compact, [&](std::uint64_t n) { told.push_back(n); EXPECT_TRUE(joined.empty()); },
            [&](std::span<const std::uint8_t> piece) {
              joined.insert(joined.end(), piece.begin(), piece.end());
              ++pieces;
              return true;
            },
            window);
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(joined, whole) << spot << " compact " << compact << " window " << window;
        EXPECT_EQ(told, std::vector<std::uint64_t>{whole.size()});
        // The head, the stores' windows, the sums and profiles after them.
        if (window == 1) {
          // One head, one piece for each node slot that has a store, and one tail. Stores chained
          // through next travel with their slot and are not counted separately.
          EXPECT_EQ(pieces, stores + 2) << spot;
        } else if (window == Game::kSnapshotWindowBytes) {
          // Here all stores of these small spots fit one window: head, stores, tail.
          EXPECT_EQ(pieces, 3u) << spot;
        }
      }
    }
  }
}

// A receiver that takes no more (a closed pipe) ends the snapshot at once,
// with a sentence.
TEST(Snapshot, APieceNotPassedOnEndsTheSnapshot) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  g->iterate();
  for (const int refused_at : {0, 1, 2}) {
    int offered = 0;
    const Status made = g->snapshot_stream(
        false, {}, [&](std::span<const std::uint8_t>) { return offered++ < refused_at; }, 1);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), snapshot::kNotPassedOn);
    EXPECT_EQ(offered, refused_at + 1);
  }
}

TEST(Snapshot, RestoredAbstractedFlopSolvesOnLikeTheSaved) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  for (int i = 0; i < 7; ++i) g->iterate();
  // The lock comes after the iterations, so the snapshot carries an aim as well as statistics and
  // a deck that is partly used.
  ASSERT_TRUE(g->lock_range({}, std::vector<float>{1, 1}));
  const Bytes saved = save(*g);
  auto fresh = make_game(kFlop);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(refusal(*fresh, saved), "restored");
  EXPECT_EQ(save(*fresh), saved);
  EXPECT_EQ(fresh->deck, g->deck);
  EXPECT_EQ(fresh->deck_pos, g->deck_pos);
  EXPECT_EQ(fresh->rng, g->rng);
  // Both games must draw the same cards from here on. A deck order, position or generator state
  // that was not carried over would lead them apart, and the saved bytes below would differ.
  for (int i = 0; i < 5; ++i) {
    g->iterate();
    fresh->iterate();
  }
  EXPECT_EQ(save(*fresh), save(*g));
  const Quality a = g->quality(), b = fresh->quality();
  EXPECT_EQ(a.ev, b.ev);
  EXPECT_EQ(a.exploitability, b.exploitability);
}

TEST(Snapshot, CompactKeepsTheAverageStrategies) {
  for (const std::string& spot : {kRiver, kMonotone, kFlop}) {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    for (int i = 0; i < 6; ++i) g->iterate();
    const Bytes saved = save(*g, true);
    auto fresh = make_game(spot);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(refusal(*fresh, saved), "restored");
    // Without regrets the solve can be looked at but not continued exactly.
    EXPECT_FALSE(fresh->resumable);
    // Restored sums are shares; their shares are the saved ones within rounding.
    const Bytes again = save(*fresh, true);
    ASSERT_EQ(again.size(), saved.size());
    std::size_t at = chain_at(*g, 0, true);
    for (std::size_t i = 0; i < g->stores.size(); ++i) {
      if (!g->stores[i]) continue;
      for (const Store* s = &*g->stores[i]; s; s = s->next.get()) {
        // Skips the four head words, the row locks and the visits to reach the shares. A compact
        // store has no form word between them.
        at += 16 + s->row_locks.size() + 4 * s->visits.size();
        for (std::uint64_t e = 0; e < s->entries(); ++e, at += 2) {
          std::uint16_t x, y;
          std::memcpy(&x, saved.data() + at, 2);
          std::memcpy(&y, again.data() + at, 2);
          // A share is rounded when first saved and again when the restored shares are turned back
          // into shares, so it may move slightly; 2 is measured against a full share of 65535.
          ASSERT_LE(std::abs(int{x} - int{y}), 2) << spot << " entry " << e;
        }
        // Right because these games have no pins and no aim, which leaves one zero word for each.
        // With either present the walk would lose its place.
        at += 8;  // pin count, aim form
      }
    }
  }
}

// A refused restore changes nothing, also when it fails after the stores.
TEST(Snapshot, RefusedRestoreLeavesTheGameAsItWas) {
  auto source = make_game(kFlop);
  auto target = make_game(kFlop);
  ASSERT_TRUE(source && target);
  for (int i = 0; i < 9; ++i) source->iterate();
  for (int i = 0; i < 3; ++i) target->iterate();
  // Gives the target something the source lacks, so a restore that had replaced even one store
  // before failing would show in the bytes.
  ASSERT_TRUE(target->lock_range({}, std::vector<float>{1, 3}));
  const Bytes saved = save(*source);
  const Bytes before = save(*target);
  const std::size_t marks = target->marks.size();
  Bytes appended = saved;
  appended.push_back(1);
  Bytes bad_profile = saved;
  // The last 8 bytes are the two profile slots, both off. In their place goes a slot that is on
  // with five values, the first of them 11, and a second slot that is off. Everything before it
  // reads well, so the failure comes at the very end of the restore.
  bad_profile.erase(bad_profile.end() - 8, bad_profile.end());
  for (std::uint32_t v : {1u, 0x41300000u /* 11: beyond 10 */, 0u, 0u, 0u, 0u, 0u})
    bad_profile.insert(bad_profile.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                           std::uint8_t(v >> 24)});
  for (const Bytes& bad : {Bytes(saved.begin(), saved.end() - 1), appended, bad_profile}) {
    EXPECT_NE(refusal(*target, bad), "restored");
    EXPECT_EQ(save(*target), before);
    // The marks are not part of the snapshot bytes, so they need a check of their own.
    EXPECT_EQ(target->marks.size(), marks);
  }
  EXPECT_EQ(refusal(*target, bad_profile), snapshot::kDamaged);
}

TEST(Snapshot, DeckMustBeTheLiveCards) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  for (int i = 0; i < 3; ++i) g->iterate();
  const Bytes saved = save(*g);
  // 52 cards less the three of the flop.
  ASSERT_EQ(g->deck.size(), 49u);
  auto fresh = make_game(kFlop);
  ASSERT_TRUE(fresh);
  const std::size_t deck_at = snapshot::kHeaderBytes;
  std::vector<Bytes> bad;
  // Two numbers that are no card, a card lying on the board, and the deck's second card written
  // into the first place, so that it appears twice.
  for (std::uint8_t card : {std::uint8_t{52}, std::uint8_t{200}, g->board[0], g->deck[1]}) {
    Bytes b = saved;
    b[deck_at] = card;
    bad.push_back(b);
  }
  Bytes beyond = saved;
  // Offset 28 is the deck position. The deck has 49 cards, so 50 lies beyond its end.
  set_u32(beyond, 28, 50);  // position past the deck
  bad.push_back(beyond);
  for (const Bytes& b : bad) EXPECT_EQ(refusal(*fresh, b), snapshot::kDamaged);

  // A river game has no deck at all.
  auto river = make_game(kRiver);
  ASSERT_TRUE(river);
  Bytes with_deck = save(*river);
  // Offset 32 is the deck size. The card is inserted as well, so the length agrees with the header
  // and what is wrong is that a full board has a deck.
  set_u32(with_deck, 32, 1);
  with_deck.insert(with_deck.begin() + deck_at, 5);
  EXPECT_EQ(refusal(*river, with_deck), snapshot::kDamaged);
  Bytes with_pos = save(*river);
  // 0 is the right position for a river game, so the iteration count alone is at fault. One more
  // iteration would wrap that 32-bit count to 0.
  set_u32(with_pos, 28, 0);
  set_u32(with_pos, 12, 0xFFFFFFFF);  // an iteration count that cannot go on
  EXPECT_EQ(refusal(*river, with_pos), snapshot::kDamaged);
}

// The first bucketed store of the flop game, with a pin record on one board.
std::uint32_t pin_a_store(Game& g) {
  for (std::uint32_t i = 0; i < g.stores.size(); ++i)
    if (g.stores[i] && g.stores[i]->bucketed) {
      Store& s = *g.stores[i];
      const std::uint64_t hands = g.ranges[g.tree.nodes[i].player].size();
      std::vector<float> rows(s.actions, 0.0f);
      // The whole weight on the first action, which gives a row of valid values for the tests to
      // damage.
      rows[0] = 1.0f;
      // Writes the pin straight into the store and not through the game's lock calls, so the
      // record's contents are known exactly.
      s.pin_on_board(0x1F, hands, std::vector<std::uint64_t>{1}, rows);
      return i;
    }
  // Reached when the spot has no bucketed store; the test is marked failed and goes on with node
  // 0.
  ADD_FAILURE() << "no bucketed store";
  return 0;
}

TEST(Snapshot, PinsAreTiedToTheRange) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  g->iterate();
  const std::uint32_t node = pin_a_store(*g);
  const Store& s = *g->stores[node];
  const Bytes saved = save(*g);
  auto fresh = make_game(kFlop);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(refusal(*fresh, saved), "restored");
  ASSERT_EQ(fresh->stores[node]->pins.size(), 1u);
  EXPECT_EQ(fresh->stores[node]->pins[0].rows, s.pins[0].rows);
  EXPECT_EQ(fresh->stores[node]->pins[0].flags, s.pins[0].flags);

  // The last 4 steps over the pin count to the first record.
  const std::size_t record = chain_at(*g, node) + pins_in_store(s) + 4;
  const std::uint32_t hands = static_cast<std::uint32_t>(s.pins[0].flags.size());
  // A record starts with an 8-byte key and a 4-byte hand count, then one flag byte for each hand,
  // then the rows as floats.
  const std::size_t rows_at = record + 12 + hands;
  std::vector<Bytes> bad;
  // One hand more, with its flag and a row of zeros. The record agrees with itself, so only a
  // comparison with the size of the player's range can refuse it. The second insert is one byte
  // further on because the first has moved the rows.
  Bytes longer = saved;
  set_u32(longer, record + 8, hands + 1);
  longer.insert(longer.begin() + record + 12, 0);
  longer.insert(longer.begin() + rows_at + 1, 4 * s.actions, 0);
  bad.push_back(longer);
  Bytes huge = saved;
  // A count that promises far more bytes than follow.
  set_u32(huge, record + 8, 0xFFFFFFF0u);
  bad.push_back(huge);
  // Values that cannot be a weight: negative, NaN and infinite. Each goes into the first float of
  // the rows.
  for (float x : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    Bytes b = saved;
    set_f32(b, rows_at, x);
    bad.push_back(b);
  }
  auto other = make_game(kFlop);
  ASSERT_TRUE(other);
  const Bytes before = save(*other);
  for (const Bytes& b : bad) {
    EXPECT_EQ(refusal(*other, b), snapshot::kDamaged);
    // Each refusal must leave this game as it was, since the next damaged snapshot is tried on the
    // same one.
    EXPECT_EQ(save(*other), before);
  }
}

TEST(Snapshot, AimValuesAreChecked) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  g->iterate();
  ASSERT_TRUE(g->lock_range({}, std::vector<float>{1, 1}));
  const Store& root = *g->stores[0];
  const Bytes saved = save(*g);
  auto fresh = make_game(kFlop);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(refusal(*fresh, saved), "restored");
  ASSERT_TRUE(fresh->stores[0]->aim);
  EXPECT_EQ(fresh->stores[0]->aim->targets, root.aim->targets);

  // The root store has no pins, so its pin record is one zero word, and the aim form follows
  // directly.
  const std::size_t form_at = chain_at(*g, 0) + pins_in_store(root) + 4;
  // Bytes in one of the aim's arrays, a float for each action of each block. Targets start at
  // form_at + 4, offsets one length later, measured values two lengths later.
  const std::size_t len = 4 * root.blocks * root.actions;
  const float inf = std::numeric_limits<float>::infinity();
  struct Change {
    std::size_t at;
    float value;
  };
  const Change changes[] = {
      {form_at + 4, inf},            // target
      {form_at + 4 + len, 8.5f},     // offset beyond 8
      {form_at + 4 + len, std::numeric_limits<float>::quiet_NaN()},
      {form_at + 4 + 2 * len, -inf},  // measured
  };
  for (const Change& c : changes) {
    Bytes b = saved;
    set_f32(b, c.at, c.value);
    EXPECT_EQ(refusal(*fresh, b), snapshot::kDamaged) << c.at;
  }
  Bytes form3 = saved;
  // The forms in use are 0, 1 and 2, so 3 is the first unknown one.
  set_u32(form3, form_at, 3);
  EXPECT_EQ(refusal(*fresh, form3), snapshot::kDamaged);
}

// Finds a hand's index in player p's range from text of two letters a card without spaces. The
// range keeps its cards from high to low, so the wanted cards are sorted the same way before they
// are compared. A hand that is missing marks the test failed and returns 0.
std::uint32_t hand_of(const Game& g, int p, const char* text) {
  Hand wanted{};
  for (int i = 0; i < 4; ++i) wanted[i] = *parse_card(std::string(text + 2 * i, 2));
  std::sort(wanted.begin(), wanted.end(), std::greater<>());
  for (std::uint32_t i = 0; i < g.ranges[p].size(); ++i)
    if (g.ranges[p].hands[i] == wanted) return i;
  ADD_FAILURE() << text;
  return 0;
}

// check, check, Kc, check, check, 4d: the first player's river decision.
std::vector<PathStep> river_path() {
  return {PathStep::action(0), PathStep::action(0), PathStep::card(*parse_card("Kc")),
          PathStep::action(0), PathStep::action(0), PathStep::card(*parse_card("4d"))};
}

TEST(Snapshot, HandLocksRestoreWidenedAndWithoutTwins) {
  auto g = make_game(kMonotone);
  ASSERT_TRUE(g);
  for (int i = 0; i < 3; ++i) g->iterate();
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{hand_of(*g, 0, "KdQdKhQh")}, {}, true));
  const Bytes locked = save(*g);
  auto fresh = make_game(kMonotone);
  ASSERT_TRUE(fresh);
  // A new game of this spot starts with its twins folded, so the empty list after the restore is
  // the restore's doing.
  ASSERT_FALSE(fresh->swaps.empty());
  ASSERT_EQ(refusal(*fresh, locked), "restored");
  EXPECT_TRUE(fresh->swaps.empty());
  EXPECT_EQ(save(*fresh), locked);
  // The locked store had to be widened during the restore, and the memory for that must be
  // counted.
  EXPECT_GT(fresh->widened_bytes, 0u);

  // Released again: no lock is left, but the twins stay unfolded, and so
  // they must be in the restored game.
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{hand_of(*g, 0, "KdQdKhQh")}, {}, false));
  const Bytes released = save(*g);
  // Byte 8 is the low byte of the flags word. With no lock left in any store, this bit is what
  // tells a reader to leave the twins unfolded.
  EXPECT_EQ(released[8] & snapshot::kNoTwinsBit, snapshot::kNoTwinsBit);
  auto third = make_game(kMonotone);
  ASSERT_TRUE(third);
  // A game that was not locked leaves the bit unset, so the bit comes from the lock's history and
  // not from the spot.
  EXPECT_EQ(save(*third)[8], 0);
  ASSERT_EQ(refusal(*third, released), "restored");
  EXPECT_TRUE(third->swaps.empty());
  // The widened store comes back packed: the bytes settle after one more trip.
  const Bytes once = save(*third);
  auto fourth = make_game(kMonotone);
  ASSERT_TRUE(fourth);
  ASSERT_EQ(refusal(*fourth, once), "restored");
  EXPECT_EQ(save(*fourth), once);
}

TEST(Snapshot, WideningOnRestoreStaysWithinTheBudget) {
  auto g = make_game(kMonotone);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->lock_hands(river_path(), std::vector<std::uint32_t>{hand_of(*g, 0, "KdQdKhQh")}, {}, true));
  const Bytes locked = save(*g);
  // 1000 bytes above what the finished game needs: enough to build it, too little to widen a
  // store. std::to_string keeps six decimals of a megabyte, about one byte, so rounding does not
  // use up the margin.
  const double tight_mb = static_cast<double>(g->complete_memory_bytes + 1000) / 1048576.0;
  std::string spot = kMonotone;
  // Goes in before the closing brace of the spot's JSON.
  spot.insert(spot.size() - 1, R"(,"maxMemoryMb":)" + std::to_string(tight_mb));
  auto tight = make_game(spot);
  ASSERT_TRUE(tight);
  const Bytes before = save(*tight);
  const std::string error = refusal(*tight, locked);
  // Found at 0 means that the message begins with this text.
  EXPECT_EQ(error.rfind("Restoring this solve needs ", 0), 0u) << error;
  EXPECT_NE(error.find(" GB more memory, beyond the "), std::string::npos) << error;
  EXPECT_EQ(save(*tight), before);
  // The twins are checked separately: a restore must not unfold them before it knows that the
  // memory suffices.
  EXPECT_FALSE(tight->swaps.empty());
}

// A steering change leaves a reset of the average pending until the next
// iteration. A resumable snapshot taken meanwhile leaves the game as it is
// (the play shown, its quality, the pending reset), and holds the game as
// the reset will leave it: a solve opened from it goes on exactly as this one.
TEST(Snapshot, APendingResetIsSavedWithoutBeingCarriedOut) {
  const Profile identity{1, 1, 1, 0, 0};
  const struct {
    const char* name;
    std::string spot;
    // Each case takes another way of steering, across float, packed and bucketed stores, since
    // carrying out the reset on a copy has to work for all of them.
    std::function<Status(Game&)> steer;
  } cases[] = {
      {"a profile of the first player on a river", kRiver, [&](Game& g) { return g.apply_profile(0, identity); }},
      {"the root locked whole", kRiver, [](Game& g) { return g.lock({}, std::vector<float>{1, 1}); }},
      {"a hand held on a flop of packed stores", kMonotone,
       [](Game& g) {
         return g.lock_hands(river_path(), std::vector<std::uint32_t>{hand_of(g, 0, "KdQdKhQh")}, {}, true);
       }},
      {"a profile of the second player on an abstracted flop", kFlop,
       [&](Game& g) { return g.apply_profile(1, identity); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = make_game(c.spot);
    ASSERT_TRUE(g);
    for (int i = 0; i < 5; ++i) g->iterate();
    ASSERT_TRUE(c.steer(*g));
    g->reset_average_later();
    // Taken compact, because that form holds the average play as it is shown, while the resumable
    // one below holds the game after the reset.
    const Bytes shown = save(*g, true);
    const Quality before = g->quality();

    const Bytes saved = save(*g);
    // The save must not use up the reset. Were the flag cleared here, the game would go on
    // averaging over the play from before the change.
    EXPECT_TRUE(g->average_reset_pending);
    EXPECT_EQ(save(*g, true), shown);
    const Quality after = g->quality();
    EXPECT_EQ(after.ev, before.ev);
    EXPECT_EQ(after.exploitability, before.exploitability);

    auto resumed = make_game(c.spot);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(refusal(*resumed, saved), "restored");
    // The first iteration carries out the pending reset in g, while resumed was read with the
    // reset already made. Equal bytes afterwards show that both ways lead to the same game.
    for (int i = 0; i < 2; ++i) {
      g->iterate();
      resumed->iterate();
    }
    EXPECT_EQ(save(*resumed), save(*g));
  }
}

TEST(Snapshot, CountsBeyond32BitsAreNotSaved) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  // Cast to 32 bits this position would be written as 0 and read back as a valid one, so the
  // snapshot has to be refused.
  g->deck_pos = std::uint64_t{1} << 32;
  auto s = g->snapshot_as(false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), snapshot::kTooLarge);
}

TEST(Snapshot, EveryOlderVersionReadsBack) {
  auto g = make_game(kRiver);
  ASSERT_TRUE(g);
  for (int i = 0; i < 5; ++i) g->iterate();
  // Set directly to fill a field that version 1 lacks: the lock is lost there and kept from
  // version 2 on.
  g->stores[0]->locked = true;
  // The yardstick for the compact cases. Shares do not bring back the exact sums or any regrets,
  // so those stores are compared with ones restored from the current compact bytes and not with
  // g's.
  auto compact7 = make_game(kRiver);
  ASSERT_TRUE(compact7);
  ASSERT_EQ(refusal(*compact7, save(*g, true)), "restored");
  for (std::uint32_t v = 1; v <= 7; ++v) {
    for (bool compact : {false, true}) {
      auto fresh = make_game(kRiver);
      ASSERT_TRUE(fresh);
      ASSERT_EQ(refusal(*fresh, encode_version(*g, v, compact)), "restored") << v;
      EXPECT_EQ(fresh->stores[0]->locked, v >= 2) << v;
      EXPECT_EQ(fresh->iteration, 5u);
      if (!compact) {
        EXPECT_EQ(store_image(*fresh), store_image(*g)) << v;
      } else {
        EXPECT_EQ(store_image(*fresh), store_image(*compact7)) << v;
      }
    }
  }
  // Ties the test's encoder to the real writer. Without this the encoder could drift from the
  // layout at version 7 and the loop above would still be comparing its output alone.
  EXPECT_EQ(encode_version(*g, 7, false), save(*g));
}

TEST(Snapshot, Version3ScalesTheRunningSums) {
  auto g = make_game(kFlop);
  ASSERT_TRUE(g);
  for (int i = 0; i < 37; ++i) g->iterate();
  const Bytes v3 = encode_version(*g, 3, false);
  auto fresh = make_game(kFlop);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(refusal(*fresh, v3), "restored");
  const double n = 37;
  // Version 3 does not hold this sum, so the reader rebuilds it from the iteration count as 1 + 4
  // + 9 + ... + 37 x 37 = 17575.
  EXPECT_EQ(fresh->sample_sums[6], n * (n + 1) * (2 * n + 1) / 6);
  // These three were written divided by 37 x 37 = 1369 and have to be multiplied back, so they
  // match within rounding and not bit for bit.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fresh->sample_sums[i], g->sample_sums[i], 1e-9 * std::fabs(g->sample_sums[i]));
  // Sums that version 3 lacks and the count cannot supply start at 0.
  for (int i : {3, 4, 5, 7}) EXPECT_EQ(fresh->sample_sums[i], 0.0);
  for (std::size_t i = 0; i < g->stats.size(); ++i) {
    if (!g->stats[i]) continue;
    const Sums& a = g->stats[i]->all;
    const Sums& b = fresh->stats[i]->all;
    for (std::size_t h = 0; h < a.value[0].size(); ++h)
      EXPECT_NEAR(b.value[0][h], a.value[0][h], 1e-4 * std::fabs(a.value[0][h]) + 1e-6);
    for (float x : fresh->stats[i]->fifteenth.reach[0]) EXPECT_EQ(x, 0.0f);
  }
  // Marks start over at the restored iteration.
  ASSERT_EQ(fresh->marks.size(), 1u);
  EXPECT_EQ(fresh->marks[0].iteration, 37u);
  EXPECT_EQ(fresh->next_mark, 45u);

  auto zero = make_game(kFlop);
  auto at_zero = make_game(kFlop);
  ASSERT_TRUE(zero && at_zero);
  // With no iterations behind it, a restored game has nothing to mark, unlike the one above.
  ASSERT_EQ(refusal(*at_zero, save(*zero)), "restored");
  EXPECT_TRUE(at_zero->marks.empty());
  EXPECT_EQ(at_zero->next_mark, 0u);
}

}  // namespace
}  // namespace plo
