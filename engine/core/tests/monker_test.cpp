/*
 * Tests the reading of MonkerSolver saves at several levels, from single entries to a whole
 * archive. Fixtures write a small game out as a save, and a test then changes one entry, move or
 * value and compares the result or the refusal. The steps follow each other as in an import:
 * read_save turns entries into a Save, spot_of derives a spot, match_tree pairs the save's moves
 * with the game's nodes, take_save fills the stores, and open takes a whole archive to an answer.
 * Refusals are compared by their sentence, so a new wording or another order of checks fails here.
 */
#include "core/formats/monker/monker.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/json.h"
#include "core/solver/game.h"
#include "game_fixture.h"
#include "monker_fixture.h"

namespace plo::monker {
namespace {

using fixture::SaveLayout;

// One gibibyte, in bytes. The fixture saves need a few megabytes, so a refusal in a test that
// passes this comes from the changed entry and not from the budget.
constexpr std::uint64_t kBudget = 1ull << 30;
// These sentences are what the reader returns, written out again here. They are compared in full
// in most tests, so a wording changed in the reader has to be changed here too.
const std::string kDamaged = "The file is damaged.";
const std::string kEndsEarly = "The file ends early.";
const std::string kUnknownKind = "This is not a MonkerSolver save, or a kind this reader does not know.";
const std::string kValues = "This save's values do not come out as the file gives them, so it was not opened.";

using fixture::kKnownSpot;
using fixture::known_save;
using fixture::Made;
using fixture::make_save;

// Position of a hand, given as text, in the save's list of all four-card hands. The parse result
// is used unchecked, so the text must be a valid hand.
std::uint32_t save_index(const char* text) {
  const Hand h = *parse_hand(text);
  return fixture::save_hand_index({h[0], h[1], h[2], h[3]});
}

// The tests keep entries in a std::map so that a case can change or erase one by its name; the
// reader takes an EntryMap, so the pairs are copied over just before the call.
EntryMap entry_map(const std::map<std::string, Bytes>& entries) { return EntryMap(entries.begin(), entries.end()); }

// Gives success a text of its own, so that accepted and refused saves fit in one table with a
// single expected string.
std::string error_of(const Result<Save>& r) { return r ? std::string("ok") : r.error(); }

// A save numbers cards suit by suit in the order s, h, d, c, with thirteen ranks from the 2 up in
// each. So 13 is 1 * 13 + 0, the 2h, and 51 is 3 * 13 + 12, the Ac.
TEST(MonkerSave, CardsAndHandsInTheSaveOrder) {
  const std::vector<std::pair<int, const char*>> cards = {{0, "2s"}, {12, "As"}, {13, "2h"}, {39, "2c"}, {51, "Ac"}};
  for (const auto& [k, text] : cards) EXPECT_EQ(card_text(save_card(k)), text) << k;
  const std::vector<SaveHand> hands = all_hands();
  ASSERT_EQ(hands.size(), kSaveHands);
  // The first hand keeps the save's card order, not ours.
  EXPECT_EQ(card_text(hands[0][0]) + card_text(hands[0][3]), "2s5s");
  // Each sampled hand must map back to its own position. The stride need not land on the end of
  // the list, which is why the last hand is checked by itself below.
  for (std::uint32_t j = 0; j < kSaveHands; j += 997)
    EXPECT_EQ(fixture::save_hand_index(hands[j]), j) << j;
  EXPECT_EQ(fixture::save_hand_index(hands[kSaveHands - 1]), kSaveHands - 1);
}

TEST(MonkerSave, KnownSaveReads) {
  const Made m = known_save();
  const auto save = read_save(entry_map(fixture::save_entries(m.layout)), kBudget);
  ASSERT_TRUE(save) << save.error();
  // Expected values of the known spot: a pot of 10 and stacks of 50, with each player's value at
  // half the pot.
  EXPECT_EQ(save->pot, 10.0);
  EXPECT_EQ(save->stack, 50.0);
  EXPECT_EQ(save->evs, (std::array<double, 2>{5.0, 5.0}));
  ASSERT_EQ(save->hands[0].size(), 1u);
  ASSERT_EQ(save->hands[1].size(), 1u);
  std::string first;
  for (Card c : save->hands[0][0]) first += card_text(c);
  EXPECT_EQ(first, "KdAdKcAc");  // the save's card order
  // Turn: player 0, player 1; river: player 0, player 1, then the showdown.
  ASSERT_EQ(save->turn_arrays.size(), 5u);
  // Both lists are indexed by the same running number of the decision. Slot 2 is a river decision,
  // so it is empty in turn_arrays and filled in river_arrays.
  EXPECT_TRUE(save->turn_arrays[0] && save->turn_arrays[1] && !save->turn_arrays[2]);
  ASSERT_TRUE(save->river_arrays[2] && save->river_arrays[3]);
  // The board shows one card of each suit, so no river card makes a flush possible and the suit of
  // the river does not matter. That leaves 13 classes; with one hand and one action, the array is
  // 13 bytes long.
  EXPECT_EQ(save->river_arrays[2]->size(), 13u);  // one row per river rank
  EXPECT_EQ(save->river_arrays[3]->size(), 13u);
  // The second argument is the memory limit in megabytes that goes into the spot. The range text
  // keeps the save's card order, which is why it reads KdAdKcAc and not AcAdKcKd.
  const auto spot = spot_of(*save, 512);
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->board, "2c7d9hJs");
  EXPECT_EQ(spot->ranges[0], "KdAdKcAc@100.0000");
  EXPECT_EQ(spot->ranges[1], "KsAsKhAh@100.0000");
}

// Starts from a good save and changes one thing per case, or two where the case shows which check
// comes first. The expected sentence is that of the first check to fail, so reordering the checks
// in read_save breaks the cases with two faults.
TEST(MonkerSave, RefusalsComeInStepOrder) {
  const Made m = known_save();
  using Entries = std::map<std::string, Bytes>;
  // Writes a 32-bit number with its high byte first, as the save stores it. In the tree entry the
  // cases use offset 20 for the number of players, 32 for the starting street and 44 for one of
  // the two stacks.
  auto set_be = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
  };
  // Builds a line of `depth` calls, each below the one before. The pointer into children stays
  // valid because each vector gets a single element and is not grown again.
  auto chain = [](int depth) {
    MoveNode root;
    MoveNode* n = &root;
    for (int d = 0; d < depth; ++d) {
      n->children.push_back({{MoveKind::call, 0}, {}});
      n = &n->children[0].node;
    }
    return root;
  };
  // Overwrites one hand's weight with a big-endian double. The weights are the last kRangeBytes of
  // the entry, so the offset is counted from the end and does not depend on what stands before
  // them. Index 7, for example, starts 56 bytes into the weights.
  auto weight_at = [](Bytes& rng, std::uint32_t index, double w) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(w);
    const std::size_t at = rng.size() - kRangeBytes + std::size_t{index} * 8;
    for (int k = 0; k < 8; ++k) rng[at + k] = static_cast<std::uint8_t>(bits >> (56 - 8 * k));
  };
  // The hand whose weight the case "no positive weight" sets to zero. It is the one hand of that
  // range, so nothing is left of the range and the save is refused.
  const std::uint32_t p0_hand = save_index("AcAdKcKd");
  struct Case {
    const char* what;
    std::function<void(Entries&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Entries&) {}, "ok"},
      {"no tree", [](Entries& e) { e.erase("tree"); }, kUnknownKind},
      {"tree of 51 bytes", [](Entries& e) { e["tree"].resize(51); }, kDamaged},
      {"game of 3 bytes", [](Entries& e) { e["game"] = {0, 0, 1}; }, kEndsEarly},
      {"not Omaha, not heads-up",
       [&](Entries& e) {
         // Both the game and the number of players are wrong here. The sentence about Omaha is
         // expected, so the game entry has to be judged before the player count.
         e["game"] = {0, 0, 0, 2};
         set_be(e["tree"], 20, 3);
       },
       "Only four-card Omaha saves can be opened."},
      {"three players", [&](Entries& e) { set_be(e["tree"], 20, 3); }, "Only heads-up saves can be opened."},
      {"flop with unequal stacks",
       [&](Entries& e) {
         // Street 1 is the flop, and the stacks are made unequal as well. The answer must name the
         // street, so the street is checked before the stacks.
         set_be(e["tree"], 32, 1);
         set_be(e["tree"], 44, 1);
       },
       "This save starts on the flop. Only saves that start on the turn can be opened so far."},
      {"preflop", [&](Entries& e) { set_be(e["tree"], 32, 0); },
       "This save starts preflop. Only saves that start on the turn can be opened so far."},
      {"street 3", [&](Entries& e) { set_be(e["tree"], 32, 3); },
       "This save starts on the river. Only saves that start on the turn can be opened so far."},
      {"street 7", [&](Entries& e) { set_be(e["tree"], 32, 7); },
       "This save starts on the river. Only saves that start on the turn can be opened so far."},
      {"unequal stacks", [&](Entries& e) { set_be(e["tree"], 44, 49999); },
       "Only saves with equal stacks can be opened."},
      {"three board cards", [&](Entries& e) { e["board"] = fixture::board_entry({0, 21, 30}); }, kDamaged},
      {"a board string that is no card",
       [&](Entries& e) {
         // The entry is written again from the known board and then damaged in one byte, so its
         // length stays right and the card text alone is at fault.
         e["board"] = fixture::board_entry(m.layout.board);
         e["board"][11] = 'Z';
       },
       kDamaged},
      {"board in upper case",
       [&](Entries& e) {
         // Lower and upper case letters are 32 apart in ASCII, so 'c' (99) becomes 'C' (67). Suits
         // have to be read in either case.
         for (auto& b : e["board"])
           if (b == 'c' || b == 'd' || b == 'h' || b == 's') b = static_cast<std::uint8_t>(b - 32);
       },
       "ok"},
      {"move code 2",
       [&](Entries& e) {
         // Bytes 50 and 51 hold the code of the first move, high byte first. Here they give 2.
         e["tree"][50] = 0;
         e["tree"][51] = 2;
       },
       "This save's tree has an action this reader does not know."},
      {"move code 39999",
       [&](Entries& e) {
         // 0x9C3F is 39999, the same two bytes with a large code.
         e["tree"][50] = 0x9C;
         e["tree"][51] = 0x3F;
       },
       "This save's tree has an action this reader does not know."},
      {"tree cut in its moves", [&](Entries& e) { e["tree"].resize(55); }, kEndsEarly},
      {"65 levels of moves", [&](Entries& e) { e["tree"] = fixture::tree_entry(2, 2, 10000, 50000, 50000, chain(65)); },
       kDamaged},
      {"strategy entry of one byte", [&](Entries& e) { e["storedstrategy2"] = {0x78}; }, kEndsEarly},
      {"strategy stream without its magic",
       [&](Entries& e) {
         Bytes s = fixture::java_stream({Bytes{1}});
         // Breaks the second byte of the 0xAC 0xED magic before compressing. The compressed data
         // itself stays valid, so the refusal comes from the check of the stream and not from
         // unpacking.
         s[1] = 0xEE;
         e["storedstrategy2"] = fixture::zlib_deflate(s, 6, 0, 15);
       },
       kDamaged},
      {"range one byte short", [&](Entries& e) { e["rng0"] = Bytes(e["rng0"].end() - kRangeBytes + 1, e["rng0"].end()); },
       kEndsEarly},
      {"range of exactly its weights",
       [&](Entries& e) { e["rng0"] = Bytes(e["rng0"].end() - kRangeBytes, e["rng0"].end()); }, "ok"},
      {"NaN weight", [&](Entries& e) { weight_at(e["rng1"], 7, std::nan("")); }, kDamaged},
      {"infinite weight", [&](Entries& e) { weight_at(e["rng1"], 7, std::numeric_limits<double>::infinity()); },
       kDamaged},
      {"negative weight is no hand", [&](Entries& e) { weight_at(e["rng1"], 7, -0.5); }, "ok"},
      {"no positive weight", [&](Entries& e) { weight_at(e["rng1"], p0_hand, 0.0); }, kDamaged},
      {"empty turn list", [&](Entries& e) { e["storedstrategy2"] = fixture::strategy_entry({}); }, kDamaged},
      {"turn list starting with a null",
       [&](Entries& e) { e["storedstrategy2"] = fixture::strategy_entry({std::nullopt, Bytes{1}}); }, kDamaged},
      {"evs of 15 bytes", [&](Entries& e) { e["evs"].resize(15); }, kEndsEarly},
      {"eviters of 15 bytes", [&](Entries& e) { e["eviters"].resize(15); }, kEndsEarly},
      {"iterations of 7 bytes", [&](Entries& e) { e["iterations"].resize(7); }, kEndsEarly},
      {"no iterations", [&](Entries& e) { e.erase("iterations"); }, kUnknownKind},
  };
  for (const Case& c : cases) {
    // Each case gets fresh entries, so a change made by one case cannot reach the next.
    Entries e = fixture::save_entries(m.layout);
    c.change(e);
    EXPECT_EQ(error_of(read_save(entry_map(e), kBudget)), c.expected) << c.what;
  }
  // Depth 64 is the deepest level read.
  std::uint64_t pos = 48, allowance = kBudget;
  // The list of moves starts at byte 48 of the tree entry. Together with the case of 65 levels
  // above, this pins the limit from both sides: 64 are read, 65 are damaged.
  const Bytes deep = fixture::tree_entry(2, 2, 1, 1, 1, chain(64));
  EXPECT_TRUE(read_moves(deep, pos, 0, allowance, kBudget));
}

// Feeds read_arrays hand-made Java object streams, to fix where a list of byte arrays ends quietly
// and where it is an error. An object of another kind ends the list and keeps what was read; a
// broken array or a bad reference refuses the whole entry.
TEST(MonkerSave, StrategyStreams) {
  auto stream = [](const Bytes& body) {
    // Start of a Java object stream, with a one-byte block of data before the first object. The
    // reader has to pass over it to reach the arrays that the cases append.
    const std::array<std::uint8_t, 7> head = {0xAC, 0xED, 0x00, 0x05, 0x77, 0x01, 0x99};
    Bytes s(head.size() + body.size());
    std::copy(head.begin(), head.end(), s.begin());
    std::copy(body.begin(), body.end(), s.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return fixture::zlib_deflate(s, 6, 0, 15);
  };
  // Array marker 0x75 followed by a full class description. The two descriptions differ in one
  // byte of the class name: "[B" is Java's name for an array of bytes, "[I" for an array of ints,
  // and a list takes the first kind alone.
  const Bytes klass = {0x75, 0x72, 0x00, 0x02, 0x5B, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x00, 0x00, 0x78, 0x70};
  const Bytes other = {0x75, 0x72, 0x00, 0x02, 0x5B, 0x49, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x00, 0x00, 0x78, 0x70};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    Bytes entry;
    std::string expected;  // arrays as sizes ("n" for a null) or the sentence
  };
  // In the first case an array of length 2 holds 7 and 8, 0x70 is a null, and 0x75 0x71 starts an
  // array whose class is given by the handle 0x7E0000. Its length 1 and the byte 9 follow, which
  // gives "2,n,1". The class takes the first handle and the array the next one, so a reference to
  // 0x7E0001 names no class and is refused.
  const std::vector<Case> cases = {
      {"arrays, a null and a reference",
       stream(cat({klass, {0, 0, 0, 2, 7, 8, 0x70, 0x75, 0x71, 0x00, 0x7E, 0x00, 0x00, 0, 0, 0, 1, 9}})), "2,n,1"},
      {"third object of another class",
       stream(cat({klass, {0, 0, 0, 1, 7, 0x70}, other, {0, 0, 0, 1, 5}})), "1,n"},
      {"another byte ends the list", stream(cat({klass, {0, 0, 0, 1, 7, 0x73, 0x70}})), "1"},
      {"reference to no class", stream(cat({{0x75, 0x71, 0x00, 0x7E, 0x00, 0x00, 0, 0, 0, 0}})), kDamaged},
      {"reference to the array's handle",
       stream(cat({klass, {0, 0, 0, 0, 0x75, 0x71, 0x00, 0x7E, 0x00, 0x01, 0, 0, 0, 0}})), kDamaged},
      {"array marker last", stream({0x75}), kDamaged},
      {"array marker then neither", stream({0x75, 0x73}), kDamaged},
      {"class name cut", stream({0x75, 0x72, 0x00}), kEndsEarly},
      {"length cut", stream(cat({klass, {0, 0}})), kEndsEarly},
      {"array cut", stream(cat({klass, {0, 0, 0, 3, 1, 2}})), kEndsEarly},
      {"stream of five bytes", fixture::zlib_deflate({0xAC, 0xED, 0x00, 0x05, 0x77}, 6, 0, 15), kDamaged},
  };
  for (const Case& c : cases) {
    Bytes held;
    const auto r = read_arrays(c.entry, held, kBudget);
    std::string got;
    if (!r) {
      got = r.error();
    } else {
      for (const auto& a : *r) got += (got.empty() ? "" : ",") + (a ? std::to_string(a->size()) : std::string("n"));
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(MonkerSave, RangesGoToTheirPlayers) {
  // Player 0 holds two hands, player 1 one: the first turn array has
  // two rows, which tells the ranges apart whichever entry holds which.
  Made m = make_save(R"({"board":"2c7d9hJs","pot":12.5,"stack":97.5,"ranges":["AcAdKcKd QcQdJcJd","AhAsKhKs"]})",
                     {{{{"AcAdKcKd", 1.0}, {"QcQdJcJd", 0.25}}, {{"AhAsKhKs", 1.0}}}},
                     [](const Decision&, std::uint64_t, std::uint64_t) { return std::int8_t{0}; });
  m.layout.evs = {1.5, -2.5};
  auto e = fixture::save_entries(m.layout);
  for (bool exchanged : {false, true}) {
    // Runs in the second round, so the same two entries change places while the tree and the
    // strategy arrays stay as they were. The first turn array still has two rows, and the range of
    // two hands must still go to player 0.
    if (exchanged) std::swap(e["rng0"], e["rng1"]);
    const auto save = read_save(entry_map(e), kBudget);
    ASSERT_TRUE(save) << save.error();
    EXPECT_EQ(save->hands[0].size(), 2u) << exchanged;
    EXPECT_EQ(save->weights[0][0], 0.25);  // QcQdJcJd comes first in the save's order
    EXPECT_EQ(save->pot, 12.5);
    EXPECT_EQ(save->stack, 97.5);
    // The values follow the ranges: the first sum belongs to rng0.
    EXPECT_EQ(save->evs, (exchanged ? std::array<double, 2>{-2.5, 1.5} : std::array<double, 2>{1.5, -2.5}));
  }
}

// The text of a weight is a percentage that has to read back as the same float in our range
// reader. The cases cover plain values, values above 1 and values close to zero.
TEST(MonkerSave, WeightsAsRangeText) {
  struct Case {
    double weight;
    const char* text;  // nullptr: only checked to read back
  };
  const std::vector<Case> cases = {
      {0.5, "50.0000"}, {1.0, "100.0000"}, {0.123456, "12.3456"}, {0.1234567, nullptr}, {1e-7, nullptr},
      {3e-40, nullptr}, {2.0, "100.0000"}, {1e300, "100.0000"}, {1e-300, nullptr}, {5e-324, nullptr},
  };
  for (const Case& c : cases) {
    const std::string t = weight_text(c.weight);
    if (c.text) {
      EXPECT_EQ(t, c.text);
    }
    // A hand with a positive weight must not turn into a written zero, not even for the smallest
    // double, 5e-324.
    EXPECT_NE(t, "0.0000") << c.weight;
    // Counts the digits after the point. "12.3456" has 7 characters with the point at index 2, and
    // 7 - 2 - 1 = 4. Small weights may need more digits than that.
    EXPECT_GE(t.size() - t.find('.') - 1, 4u) << t;
    // The range reader's value is the weight's.
    const auto r = parse_range(std::string("AcAdKcKd@") + t);
    ASSERT_TRUE(r) << t;
    // Follows the same steps as the range reader: the percentage as a float, divided by 100 and
    // capped at 1, so 2.0 gives 1. For 1e-300 the float is already 0, and then it is enough that
    // the text parses.
    const float expected = std::min(static_cast<float>(c.weight * 100) / 100.0f, 1.0f);
    if (expected > 0) {
      ASSERT_EQ(r->size(), 1u) << t;
      EXPECT_EQ(r->weights[0], expected) << t;
    }
  }
}

// Collects bet and raise sizes from a save's tree. The sets are indexed by player and then by
// street, with 1 for the turn and 2 for the river.
TEST(MonkerSave, SizesOfTheTree) {
  auto node = [](std::vector<MoveChild> children) { return MoveNode{std::move(children)}; };
  // A save has one kind of move for check and call, so `check` also stands for the call of a bet
  // below. An all-in carries no size; it is entered in the sets as 100.
  const Move check{MoveKind::call, 0}, allin{MoveKind::allin, 0}, bet75{MoveKind::sized, 75};
  // Turn: player 0 bets 75 or goes all-in (both to the bet set), player 1
  // raises all-in over the bet; after check-check the river bet belongs to
  // player 0's river.
  const MoveNode tree = node({
      {bet75, node({{allin, node({{check, {}}})}})},
      {allin, node({{check, {}}})},
      {check, node({{check, node({{bet75, node({{check, {}}})}})}})},
  });
  SizeSets bets, raises;
  ASSERT_TRUE(collect_sizes(tree, 0, 1, false, bets, raises));
  EXPECT_EQ(bets[0][1], (std::set<std::uint16_t>{75, 100}));
  EXPECT_EQ(raises[1][1], (std::set<std::uint16_t>{100}));
  EXPECT_EQ(bets[0][2], (std::set<std::uint16_t>{75}));
  EXPECT_TRUE(bets[1][1].empty() && raises[0][1].empty());
  // A bet after three completed streets has no street of a turn spot.
  const MoveNode past = node({{check, node({{check, node({{check, node({{check, node({{bet75, {}}})}})}})}})}});
  // Two checks complete a street. The four checks take the count from 1 to 3, and the sets have no
  // place for a bet there, so the call must fail and not write past them.
  SizeSets b2, r2;
  const Status s = collect_sizes(past, 0, 1, false, b2, r2);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), kMismatch);
}

// The save tree of our own game of `spot`, and a check of a changed copy.
MoveNode save_tree_of(const Game& game, const SpotConfig& config) {
  // The tree alone is taken from the parts, so the empty ranges and the constant strategy byte
  // have no influence on the result.
  return fixture::save_parts(game, config, {}, [](const Decision&, std::uint64_t, std::uint64_t) {
           return std::int8_t{0};
         }).tree;
}
// Matches from the root of the game and keeps just the status. The decisions, the path and the
// counter are needed by match_tree and dropped here.
Status matches(const Game& game, const MoveNode& tree) {
  std::vector<Decision> decisions;
  std::vector<PathStep> path;
  std::uint64_t counter = 0;
  return match_tree(game, 0, tree, false, path, counter, decisions);
}

// The columns of a strategy array run against the order of the save's moves. The root's moves are
// 50, 100 and check, yet column 0 is the check, column 1 the bet of 100 per cent and column 2 the
// bet of 50.
TEST(MonkerMatch, ColumnsFollowTheSaveOrder) {
  const char* spot = R"({"board":"2c7d9hJs","pot":10,"stack":50,"ranges":["AcAdKcKd","AhAsKhKs"],)"
                     R"("sizes":[[{},{"bet":[50,100]},{}],[{},{},{}]]})";
  auto game = testing::make_game(spot);
  const MoveNode tree = save_tree_of(*game, *read_spot_config(spot));
  const auto& root = tree.children;
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0].move.kind, MoveKind::sized);
  EXPECT_EQ(root[0].move.size, 50);
  EXPECT_EQ(root[1].move.size, 100);
  EXPECT_EQ(root[2].move.kind, MoveKind::call);
  std::vector<Decision> decisions;
  std::vector<PathStep> path;
  std::uint64_t counter = 0;
  ASSERT_TRUE(match_tree(*game, 0, tree, false, path, counter, decisions));
  // The array number is given out on the way down and the decision is added on the way back up, so
  // the root has number 0 but stands last in the list.
  const Decision& d = decisions.back();  // the root comes after everything below it
  EXPECT_EQ(d.array_index, 0u);
  EXPECT_TRUE(d.path.empty());
  const auto& actions = game->tree.nodes[0].actions;
  ASSERT_EQ(d.actions.size(), 3u);
  EXPECT_EQ(actions[d.actions[0]].kind, ActionKind::kCheck);
  EXPECT_EQ(actions[d.actions[1]].amount, 1000);
  EXPECT_EQ(actions[d.actions[2]].amount, 500);
}

// A sized move is compared with the game's bet as a share of the pot, within a small tolerance. 75
// per cent of 1000 hundredths is 750, so 748 and 752 pass and 753 does not. Plain rounding would
// accept 753 as well. An all-in needs the exact stack.
TEST(MonkerMatch, WhichMovesAGameBetAccepts) {
  // One bet at the root of a pot of 10; the save's move for it is replaced.
  struct Case {
    const char* size;
    double stack;
    std::int32_t amount;  // the game's bet, hundredths
    Move move;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"74.8", 100, 748, {MoveKind::sized, 75}, true},
      {"75.2", 100, 752, {MoveKind::sized, 75}, true},
      {"75.3", 100, 753, {MoveKind::sized, 75}, false},
      {"74.8", 100, 748, {MoveKind::sized, 74}, false},
      {"74.8", 100, 748, {MoveKind::call, 0}, false},
      {"74.8", 100, 748, {MoveKind::fold, 0}, false},
      {"99.9", 10, 999, {MoveKind::allin, 0}, false},  // one hundredth short of the stack
      {"100", 10, 1000, {MoveKind::allin, 0}, true},
  };
  for (const Case& c : cases) {
    // The all-in threshold is 0, so a bet of 9.99 from a stack of 10 stays a bet of 999 hundredths
    // and is not turned into an all-in.
    const std::string spot = std::string(R"({"board":"2c7d9hJs","pot":10,"ranges":["AcAdKcKd","AhAsKhKs"],)") +
                             R"("allinThreshold":0,"stack":)" + std::to_string(c.stack) +
                             R"(,"sizes":[[{},{"bet":[)" + c.size + R"(]},{}],[{},{},{}]]})";
    auto game = testing::make_game(spot);
    const Node& root = game->tree.nodes[0];
    ASSERT_EQ(root.actions.size(), 2u) << c.size;
    ASSERT_EQ(root.actions[1].amount, c.amount) << c.size;
    MoveNode tree = save_tree_of(*game, *read_spot_config(spot));
    ASSERT_EQ(tree.children.size(), 2u);
    tree.children[0].move = c.move;  // the bet: the check is the save's last move
    const Status s = matches(*game, tree);
    EXPECT_EQ(static_cast<bool>(s), c.accepted) << c.size << " " << static_cast<int>(c.move.kind);
    if (!s) {
      EXPECT_EQ(s.error(), kMismatch);
    }
  }
}

TEST(MonkerMatch, ASizedMoveAcceptsAnyRaise) {
  const char* spot = R"({"board":"2c7d9hJs","pot":10,"stack":100,"ranges":["AcAdKcKd","AhAsKhKs"],)"
                     R"("sizes":[[{},{"bet":[50]},{}],[{},{"raise":[60]},{}]]})";
  auto game = testing::make_game(spot);
  MoveNode tree = save_tree_of(*game, *read_spot_config(spot));
  ASSERT_TRUE(matches(*game, tree));
  MoveNode& facing = tree.children[0].node;  // after the bet
  auto raise = std::find_if(facing.children.begin(), facing.children.end(),
                            [](const MoveChild& c) { return c.move.kind == MoveKind::sized; });
  ASSERT_NE(raise, facing.children.end());
  EXPECT_EQ(raise->move.size, 60);
  // For a raise the size is not compared: 999 in place of 60 still matches. So a changed raise
  // size cannot be found by match_tree.
  raise->move.size = 999;
  EXPECT_TRUE(matches(*game, tree));
}

TEST(MonkerMatch, TreesThatDifferAreRefused) {
  const char* spot = R"({"board":"2c7d9hJs","pot":10,"stack":10,"ranges":["AcAdKcKd","AhAsKhKs"],)"
                     R"("sizes":[[{},{"bet":[100]},{}],[{},{},{}]]})";
  auto game = testing::make_game(spot);
  const MoveNode good = save_tree_of(*game, *read_spot_config(spot));
  // Root: (all-in, check). After the all-in is called the river is only dealt.
  ASSERT_EQ(good.children.size(), 2u);
  ASSERT_EQ(good.children[0].move.kind, MoveKind::allin);
  struct Case {
    const char* what;
    std::function<void(MoveNode&)> change;
  };
  const Move check{MoveKind::call, 0};
  const std::vector<Case> cases = {
      {"moves after the all-in is called",
       [&](MoveNode& t) {
         // ASSERT_TRUE leaves the lambda and not the test. The tree would then be unchanged, would
         // match, and the ASSERT_FALSE in the loop would stop the test.
         MoveNode& called = t.children[0].node.children[1].node;
         ASSERT_TRUE(called.children.empty());
         called.children.push_back({check, {}});
       }},
      {"a move fewer at the root", [](MoveNode& t) { t.children.pop_back(); }},
      {"a move more at the root", [&](MoveNode& t) { t.children.push_back({check, {}}); }},
      {"moves after a fold",
       [&](MoveNode& t) {
         // A fold ends the hand, so the game has no decision there and any move below it must be
         // refused.
         for (MoveChild& c : t.children[0].node.children)
           if (c.move.kind == MoveKind::fold) c.node.children.push_back({check, {}});
       }},
      {"fold for a call",
       [](MoveNode& t) {
         // The number of moves stays the same here, so this refusal has to come from comparing the
         // kinds and not from counting.
         for (MoveChild& c : t.children[0].node.children)
           if (c.move.kind == MoveKind::call) c.move.kind = MoveKind::fold;
       }},
  };
  for (const Case& c : cases) {
    MoveNode t = good;
    c.change(t);
    const Status s = matches(*game, t);
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error(), kMismatch) << c.what;
  }
}

// With two hearts on the turn, a third on the river makes a flush possible, so hearts need rows of
// their own. Clubs, diamonds and spades reach two cards at most, so within a rank they share a
// row.
TEST(MonkerRows, RiverClassesAndHandsHoldingTheCard) {
  // Two hearts on the board: hearts are a flush suit, the other suits one class.
  const std::vector<Card> board = *parse_cards("Kh8h5c2d");
  const std::vector<SaveHand> hands = {
      {make_card(12, 3), make_card(12, 2), make_card(10, 0), make_card(9, 1)},  // AsAhQcJd
      {make_card(5, 0), make_card(5, 1), make_card(4, 2), make_card(3, 3)},     // 7c7d6h5s
  };
  const RiverRows rows = RiverRows::build(board, hands);
  ASSERT_EQ(rows.cards.size(), 48u);
  // Index of a card in rows.cards. A card of the board is not in that list and would give 48, one
  // past the end, so call this with cards that can still come.
  auto card_number = [&](const char* text) {
    const Card c = *parse_card(text);
    return static_cast<std::size_t>(std::find(rows.cards.begin(), rows.cards.end(), c) - rows.cards.begin());
  };
  // Within a rank the cards come s, h, d, c.
  EXPECT_EQ(card_text(rows.cards[0]), "2s");
  EXPECT_EQ(card_text(rows.cards[1]), "2h");
  EXPECT_EQ(card_text(rows.cards[2]), "2c");
  const std::size_t c7 = card_number("7c"), d7 = card_number("7d"), h7 = card_number("7h"), s7 = card_number("7s");
  // Hand 0 is used for these comparisons because it holds no 7. Hand 1 holds the 7c and the 7d, so
  // there the 7s alone has a row to look at.
  EXPECT_EQ(rows.row(c7, 0), rows.row(d7, 0));
  EXPECT_EQ(rows.row(s7, 0), rows.row(d7, 0));
  EXPECT_NE(rows.row(h7, 0), rows.row(s7, 0));
  EXPECT_NE(rows.row(s7, 0), rows.row(s7, 1));
  // Rows are numbered by first appearance: 2s gives rows 0 and 1.
  EXPECT_EQ(rows.row(0, 0), 0u);
  EXPECT_EQ(rows.row(0, 1), 1u);
  // 48 cards x 2 hands; the classes of the 7s, the 7d and the 7c fold into
  // one for each hand, and likewise for every rank.
  const std::set<std::uint32_t> distinct = [&] {
    // Pairs in which the hand holds the river card are left out, since such a hand cannot be there
    // and its row means nothing.
    std::set<std::uint32_t> s;
    for (std::size_t c = 0; c < 48; ++c)
      for (std::size_t i = 0; i < 2; ++i)
        if (std::find(hands[i].begin(), hands[i].end(), rows.cards[c]) == hands[i].end()) s.insert(rows.row(c, i));
    return s;
  }();
  // The rows found must be as many as the count says, so no number is left unused between them.
  // Both sides come to 46 here.
  EXPECT_EQ(distinct.size(), rows.count);
  // 24 river classes (hearts and the rest per rank, but only the rest for
  // the K and the 8, whose hearts are on the board), for each hand, less the
  // classes whose only card the hand holds (Ah for the first, 6h for the second).
  EXPECT_EQ(rows.count, 24u * 2 - 2);
}

// Opens a save whose values were unknown: the first attempt writes the game
// and is refused on its values, which we then measure and write into the save.
struct Opened {
  Made made;
  Result<Bytes> answer = fail("not opened");
};

// Follows single strategy bytes from the save to the place in the game's stores where they belong.
// A mistake in the order of columns, hands or river cards shows up as a wrong frequency.
TEST(MonkerGame, StrategiesLandInTheirColumnsAndRows) {
  const char* spot = R"({"board":"Kh8h5c2d","pot":10,"stack":30,"ranges":["AsAhQcJd 7c7d6h5s 9s9h4c3c","TsTdJhJs"],)"
                     R"("sizes":[[{},{"bet":[50]},{"bet":[100]}],[{},{"bet":[50],"raise":[100]},{"bet":[100]}]]})";
  // Each byte names its decision, row and column, within -100 to 100.
  auto byte = [](const Decision& d, std::uint64_t row, std::uint64_t column) {
    // For array 0, row 1 and column 2 this is (0 + 11 + 106) % 201 - 100 = 17, which stands for a
    // frequency of (17 + 100) / 200 = 0.585. The bytes of a row need not add up to one, as the
    // stores are compared before any scaling.
    return static_cast<std::int8_t>(static_cast<int>((d.array_index * 37 + row * 11 + column * 53) % 201) - 100);
  };
  Made m = make_save(spot, {{{{"AsAhQcJd", 1.0}, {"7c7d6h5s", 0.5}, {"9s9h4c3c", 0.75}}, {{"TsTdJhJs", 1.0}}}}, byte);
  auto entries = entry_map(fixture::save_entries(m.layout));
  auto save = read_save(entries, kBudget);
  ASSERT_TRUE(save) << save.error();
  const auto config = spot_of(*save, 3000);
  ASSERT_TRUE(config);
  auto game = Game::create(*config);
  ASSERT_TRUE(game) << game.error();
  Game& g = **game;
  EXPECT_EQ(g.tree.nodes.size(), m.game->tree.nodes.size());
  const std::uint64_t memory = g.memory_bytes;
  // The values in this save were not measured, so it is refused. The strategies are already in the
  // stores at that point, and the checks below read them from there.
  const Status first = g.take_save(*save);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), kValues);

  // Every decision's block holds the save's frequencies in its columns.
  std::vector<Decision> decisions;
  std::vector<PathStep> path;
  std::uint64_t counter = 0;
  ASSERT_TRUE(match_tree(g, 0, save->tree, false, path, counter, decisions));
  const std::array<RiverRows, 2> rows = {RiverRows::build(save->board, save->hands[0]),
                                         RiverRows::build(save->board, save->hands[1])};
  std::size_t checked = 0;
  for (const Decision& d : decisions) {
    const int p = d.player;
    const std::uint64_t a = d.actions.size();
    // A river decision appears once in the list, with a marker in its path in place of the card.
    // It is opened up into 48 blocks, one for each card that can come; a turn decision has one
    // block.
    for (std::size_t c = 0; c < (d.river ? 48u : 1u); ++c) {
      std::vector<PathStep> steps = d.path;
      for (PathStep& s : steps)
        if (s == PathStep::card(kRiverMarker)) s = PathStep::card(rows[p].cards[c]);
      const auto at = g.block_at(steps);
      ASSERT_TRUE(at);
      const Store& store = *g.stores[at->node];
      EXPECT_TRUE(store.is_packed());
      std::vector<float> sums(store.block_len);
      store.read_block_sums(at->block, sums);
      for (std::size_t i = 0; i < save->hands[p].size(); ++i) {
        const SaveHand& sh = save->hands[p][i];
        Hand key = sh;
        // The game keeps a hand with its cards in descending order, while the save has an order of
        // its own. The hand has to be sorted before it is looked up, and its index h can differ
        // from i.
        std::sort(key.begin(), key.end(), std::greater<>());
        const auto found = std::find(g.ranges[p].hands.begin(), g.ranges[p].hands.end(), key);
        ASSERT_NE(found, g.ranges[p].hands.end());
        const std::size_t h = static_cast<std::size_t>(found - g.ranges[p].hands.begin());
        const bool holds = d.river && std::find(sh.begin(), sh.end(), rows[p].cards[c]) != sh.end();
        // On the turn a row is simply the hand's position in the save's range. On the river the
        // row depends on the class of the card as well.
        const std::uint64_t r = d.river ? rows[p].row(c, i) : i;
        for (std::uint64_t k = 0; k < a; ++k) {
          const float expected = holds ? 0.0f : (byte(d, r, k) + 100) / 200.0f;
          // A block is laid out action by action with one entry per hand, so the action's number
          // is multiplied by store.rows. One step of a save byte is 1 / 200 = 0.005, so the
          // tolerance of 0.002 still tells neighbouring bytes apart.
          EXPECT_NEAR(sums[d.actions[k] * store.rows + h], expected, 2e-3) << d.array_index << " " << c << " " << i;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000u);
  EXPECT_EQ(g.memory_bytes, memory);
  EXPECT_EQ(g.iteration, 1u);
  EXPECT_FALSE(g.resumable);

  // The same save with the values the game measures opens; off by more
  // than half a per cent of the pot it does not.
  const Quality q = g.quality();
  struct Case {
    double off0, off1;
    bool opens;
  };
  // The pot is 10, so half a per cent is 0.05. An offset of 0.049 passes in both directions and
  // 0.051 does not, and one player's value being off is enough for a refusal.
  for (const Case& c : std::vector<Case>{{0, 0, true}, {0.049, -0.049, true}, {0, 0.051, false}, {-0.051, 0, false}}) {
    m.layout.evs = {q.ev[0] + c.off0, q.ev[1] + c.off1};
    const auto answer = open(fixture::archive(fixture::save_entries(m.layout), true), 3000, 0);
    EXPECT_EQ(static_cast<bool>(answer), c.opens) << c.off0 << " " << c.off1;
    if (!answer) {
      EXPECT_EQ(answer.error(), kValues);
    }
  }
}

// set_average has to check the path first and the block's length after that. In the known spot
// each player has one hand and one action, so a right block is a single float.
TEST(MonkerGame, SetAverageChecksThePathAndTheBlock) {
  auto game = testing::make_game(kKnownSpot);
  const std::vector<float> one = {1.0f};
  struct Case {
    std::vector<PathStep> path;
    std::vector<float> block;
    std::string expected;
  };
  // Two checks end the turn, and what follows is the deal of the river, which is not a decision.
  // With a free card added to the path, player 0's river decision is reached.
  const std::vector<Case> cases = {
      {{}, one, "ok"},
      {{}, {1.0f, 0.0f}, kDamaged},
      {{PathStep::action(0), PathStep::action(0)}, one, "Only a decision has a strategy."},
      {{PathStep::action(1)}, one, kPathMismatch},
      {{PathStep::action(0), PathStep::action(0), PathStep::card(0)}, one, kCardTaken},  // 2c is on the board
      {{PathStep::action(0), PathStep::action(0), PathStep::card(51)}, one, "ok"},
  };
  for (const Case& c : cases) {
    const Status s = game->set_average(c.path, c.block);
    EXPECT_EQ(s ? std::string("ok") : s.error(), c.expected);
  }
}

struct Answer {
  std::string json;
  Bytes snapshot;
};
// An answer is a four-byte length, the JSON text of that length, and then the snapshot up to the
// end. The length is copied in the machine's own byte order. Call this with a successful answer,
// since the sizes are not checked.
Answer split(const Bytes& answer) {
  std::uint32_t j = 0;
  std::memcpy(&j, answer.data(), 4);
  return {std::string(answer.begin() + 4, answer.begin() + 4 + j), Bytes(answer.begin() + 4 + j, answer.end())};
}

TEST(MonkerOpen, KnownSaveAnswersItsSpotAndASnapshot) {
  Made m = known_save();
  // -2 read as an unsigned 64-bit count is 2^64 - 2 = 18446744073709551614, the last number in the
  // expected JSON.
  m.layout.iterations = -2;  // read as an unsigned count
  for (bool deflate : {false, true}) {
    const auto answer = open(fixture::archive(fixture::save_entries(m.layout), deflate), 512, 0);
    ASSERT_TRUE(answer) << answer.error();
    const Answer a = split(*answer);
    // The text is compared byte by byte, so the order of the keys and the form of the numbers
    // count too, such as 512.0 for the limit passed to open.
    EXPECT_EQ(a.json,
              R"({"config":{"abstraction":null,"allinThreshold":0.15,"bigBlind":1.0,"board":"2c7d9hJs",)"
              R"("maxMemoryMb":512.0,"maxRaises":4,"pot":10.0,"rakeCap":0.0,"rakePct":0.0,)"
              R"("ranges":["KdAdKcAc@100.0000","KsAsKhAh@100.0000"],"riverAllinThreshold":null,)"
              R"("sizes":[[{"bet":[],"raise":[]},{"bet":[],"raise":[]},{"bet":[],"raise":[]}],)"
              R"([{"bet":[],"raise":[]},{"bet":[],"raise":[]},{"bet":[],"raise":[]}]],"stack":50.0},)"
              R"("iterations":18446744073709551614})");
    // The snapshot restores into a game built from the answered spot.
    const auto json = json::parse(a.json);
    ASSERT_TRUE(json);
    ASSERT_EQ(json->members.size(), 2u);
    ASSERT_EQ(json->members[0].key, "config");
    SpotConfig config;
    ASSERT_TRUE(read(json->members[0].value, config));
    auto game = Game::create(config);
    ASSERT_TRUE(game);
    ASSERT_TRUE((*game)->restore(a.snapshot));
    // The restored game stands at iteration 1 and cannot be resumed, whatever count the save
    // gives. The save's own count is found in the JSON alone.
    EXPECT_EQ((*game)->iteration, 1u);
    EXPECT_FALSE((*game)->resumable);
    const Quality q = (*game)->quality();
    EXPECT_NEAR(q.ev[0], 5.0, 1e-4);
    EXPECT_NEAR(q.ev[1], 5.0, 1e-4);
  }
}

// Each case changes its own copy of the known save, so `known` and `good` stay intact. The
// expected text is a part of the sentence, because some sentences also give a number of gigabytes
// that the case does not fix.
TEST(MonkerOpen, RefusalsOfTheWholeImport) {
  const Made known = known_save();
  const Bytes good = fixture::archive(fixture::save_entries(known.layout), true);
  struct Case {
    const char* what;
    Bytes file;
    double budget_mb;
    std::string expected;  // a part of the sentence
  };
  std::vector<Case> cases = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, 512, "This is not a MonkerSolver save."},
      {"nothing", Bytes{}, 512, "This is not a MonkerSolver save."},
      {"a budget smaller than the entries", good, 1, "This file unpacks to more than the 0.0 GB available."},
  };
  {
    SaveLayout s = known.layout;
    // The game measures 5.0 for both players. 5.2 is off by 0.2, more than the 0.05 allowed in a
    // pot of 10.
    s.evs = {5.0, 5.2};
    cases.push_back({"values off", fixture::archive(fixture::save_entries(s), true), 512, kValues});
  }
  {
    auto e = fixture::save_entries(known.layout);
    e["eviters"] = Bytes(16, 0);  // no samples: the values are not numbers
    cases.push_back({"values without samples", fixture::archive(e, true), 512, kValues});
  }
  {
    // Every hand for both players: the entries fit, the game does not.
    auto e = fixture::save_entries(known.layout);
    e["rng0"] = fixture::range_entry(std::vector<double>(kSaveHands, 1.0));
    e["rng1"] = e["rng0"];
    cases.push_back({"a game over the budget", fixture::archive(e, true), 64, "GB available"});
  }
  {
    // A river array of one row too few.
    SaveLayout s = known.layout;
    // Array 2 is player 0's on the river. It shrinks from 13 rows to 12, which no longer fits the
    // classes of this board.
    s.parts.river_arrays[2]->pop_back();
    cases.push_back({"river rows", fixture::archive(fixture::save_entries(s), true), 512,
                     "This save keeps the river in a way this reader does not know, so it cannot be opened."});
  }
  {
    SaveLayout s = known.layout;
    // Drops slot 3, player 1's river array, together with the slot of the showdown. The tree still
    // has a decision for it.
    s.parts.river_arrays.resize(3);
    cases.push_back({"a river array missing", fixture::archive(fixture::save_entries(s), true), 512, kDamaged});
  }
  {
    SaveLayout s = known.layout;
    // The known root has a check as its one move, so the added bet is player 1's, after that
    // check.
    s.parts.tree.children[0].node.children.push_back({{MoveKind::sized, 50}, {}});
    cases.push_back({"a bet the game does not have", fixture::archive(fixture::save_entries(s), true), 512, kMismatch});
  }
  for (const Case& c : cases) {
    const auto answer = open(c.file, c.budget_mb, 0);
    ASSERT_FALSE(answer) << c.what;
    EXPECT_NE(answer.error().find(c.expected), std::string::npos) << c.what << ": " << answer.error();
  }
}

// An archive may hold entries that are of no use here, even ones that are too large or packed in
// an unknown way. They must not stop a save from opening.
TEST(MonkerOpen, EntriesNobodyReadsAreNotDecoded) {
  const Made known = known_save();
  std::vector<fixture::ZipEntry> list;
  for (const auto& [name, data] : fixture::save_entries(known.layout))
    list.push_back({Bytes(name.begin(), name.end()), 0, data, static_cast<std::uint32_t>(data.size())});
  // 64 MB of zeros in a few kilobytes, and an entry packed in an unknown way.
  const Bytes bomb = fixture::zlib_deflate(Bytes(64u << 20, 0), 9, 0, -15);
  list.push_back({Bytes{'b', 'o', 'm', 'b'}, 8, bomb, 64u << 20});
  list.push_back({Bytes{'o', 'd', 'd'}, 99, Bytes{1, 2, 3}, 3});
  const Bytes file = fixture::make_zip(list);
  // 40 MiB hold the save's entries but not the bomb.
  const auto answer = open(file, 40, 0);
  EXPECT_TRUE(answer) << answer.error();
  // Unpacking all entries with the same budget fails. So the save above opened because the extra
  // entries were passed over, and not because they would have fitted.
  const auto all = entries(file, 40u << 20);
  ASSERT_FALSE(all);
}

}  // namespace
}  // namespace plo::monker
