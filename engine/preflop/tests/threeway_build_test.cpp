// The three-way spot as data, its ranges and suit classes, and its build.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "core/cards.h"
#include "core/range.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {
namespace {

Result<ThreeWayConfig> read_text(const std::string& text) { return read_three_way_config(text); }

// Reading and judging are kept apart here: the reader fills in what is absent and refuses text of
// the wrong shape, while a spot that makes no sense still reads.
TEST(ThreeWayConfigJson, ReadsDefaultsArraysAndRefusals) {
  // Five keys have no default: players, board, pot, stack and ranges. The lines below pin the
  // defaults of the other fields, so changing a default in the solver has to be matched here.
  const Result<ThreeWayConfig> minimal =
      read_text(R"({"players":3,"board":"AhKd2c","pot":600,"stack":9700,"ranges":["","",""]})");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(minimal->grades, (PostGrades{28, 60, false}));
  EXPECT_EQ(minimal->precision, Precision::half);
  EXPECT_EQ(minimal->batches, 192u);
  EXPECT_EQ(minimal->walks, 256u);
  EXPECT_EQ(minimal->seed, 0u);
  EXPECT_EQ(minimal->rake, Rake{});
  EXPECT_EQ(minimal->postflop, PostflopConfig{});

  // The same spot as an array, with its values in a fixed order in place of keys. Fields left off
  // at the end take the defaults the object form takes, which is why the two records compare
  // equal.
  const Result<ThreeWayConfig> array = read_text(R"([3,"AhKd2c",600,9700,["","",""]])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(*array, *minimal);
  // Positional: postflop, rake, grades, precision, batches.
  const Result<ThreeWayConfig> longer =
      read_text(R"([2,"AhKd2c",600,9700,["",""],{},{"percent":5,"cap":1},{"turn":4,"river":9},"full",7])");
  ASSERT_TRUE(longer.ok()) << longer.error();
  EXPECT_EQ(longer->grades, (PostGrades{4, 9, false}));
  EXPECT_EQ(longer->precision, Precision::full);
  EXPECT_EQ(longer->batches, 7u);

  // A negative pot, a board that is no board and an empty list of ranges still read, because they
  // have the right types. Such values are refused later, by estimate and create, as RefusesInOrder
  // shows.
  const Result<ThreeWayConfig> negative_pot =
      read_text(R"({"players":3,"board":"x","pot":-1,"stack":1,"ranges":[]})");
  ASSERT_TRUE(negative_pot.ok());
  EXPECT_EQ(negative_pot->pot, -1);

  struct Refusal {
    const char* text;
    const char* starts;
  };
  // 300 players and -1 walks are refused while reading, whereas 4 players reads and is refused by
  // the solver. A null is not taken as an absent key, and grades given without river do not fall
  // back on its default.
  const Refusal refusals[] = {
      {"{}", "missing field `players`"},
      {R"({"players":3,"board":"AhKd2c","pot":6,"stack":9})", "missing field `ranges`"},
      {R"({"players":300,"board":"","pot":6,"stack":9,"ranges":[]})", "invalid value: integer `300`"},
      {R"({"players":3,"board":"","pot":6,"stack":9,"ranges":[],"walks":-1})", "invalid value: integer `-1`"},
      {R"({"players":3,"board":"","pot":6,"stack":9,"ranges":[],"seed":null})", "invalid type: null"},
      {R"({"players":3,"board":"","pot":6,"stack":9,"ranges":[],"grades":null})", "invalid type: null"},
      {R"({"players":3,"board":"","pot":6,"stack":9,"ranges":[],"grades":{"turn":12}})", "missing field `river`"},
      {R"({"players":3,"players":3,"board":"","pot":6,"stack":9,"ranges":[]})", "duplicate field `players`"},
      {R"({"players":3,"board":"","pot":6,"stack":9,"ranges":[],"precision":"double"})", "unknown variant `double`"},
      {R"([3,"AhKd2c",600,9700])", "invalid length 4"},
  };
  for (const Refusal& r : refusals) {
    const Result<ThreeWayConfig> c = read_text(r.text);
    ASSERT_FALSE(c.ok()) << r.text;
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the error begins with the expected words. What follows them, such as a position, is
    // left open.
    EXPECT_EQ(c.error().rfind(r.starts, 0), 0u) << r.text << " -> " << c.error();
  }
  // River stands before turn in the text and the record still gets 12 and 40 the right way round:
  // an object is read by key, unlike the array form.
  const Result<ThreeWayConfig> grades =
      read_text(R"({"players":3,"board":"","pot":6,"stack":9,"ranges":[],"grades":{"river":40,"turn":12}})");
  ASSERT_TRUE(grades.ok());
  EXPECT_EQ(grades->grades, (PostGrades{12, 40, false}));
}

TEST(ThreeWayConfigJson, WritesEveryKeyAndReadsItBack) {
  ThreeWayConfig c;
  c.players = 2;
  c.board = "Qs 7h 2d";
  c.pot = 650;
  c.stack = 9000;
  // An empty range has to survive the round trip as an empty string, beside one that names a hand.
  c.ranges = {"AsKsQhJh", ""};
  c.rake = Rake{2.5f, 3.0f};
  c.grades = PostGrades{10, 20, true};
  c.precision = Precision::compact;
  c.batches = 3;
  c.walks = 5;
  // The largest 64-bit value, 2^64 - 1. A double has 53 bits of precision and would round it to
  // 2^64, so a seed that passes through a double on its way out or in fails the comparison below.
  c.seed = 18446744073709551615ull;
  const std::string text = serialize(c);
  std::vector<std::string> keys;
  const Result<json::Value> v = json::parse(text);
  ASSERT_TRUE(v.ok());
  for (const json::Member& m : v->members) keys.push_back(m.key);
  // Compared in order, so a key that is missing, added or out of alphabetical order fails. A new
  // config field needs its key put in its place in this list.
  EXPECT_EQ(keys, (std::vector<std::string>{"batches", "board", "grades", "players", "postflop", "pot", "precision",
                                            "rake", "ranges", "seed", "stack", "walks"}));
  const Result<ThreeWayConfig> back = read_text(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(c.serialize(), text);
}

TEST(ThreeWayConfigJson, LockPlays) {
  struct Case {
    const char* text;
    bool ok;
    LockPlay::Kind kind;
  };
  // A play without a value may be written as a bare string or as a key with null. The two that
  // carry a value need the object form, so a bare "action" is refused, as is a negative action.
  const Case cases[] = {
      {R"("now")", true, LockPlay::Kind::now},
      {R"({"now":null})", true, LockPlay::Kind::now},
      {R"({"action":2})", true, LockPlay::Kind::action},
      {R"({"shares":[0.25,0.75]})", true, LockPlay::Kind::shares},
      {R"({"action":-1})", false, {}},
      {R"({"fold":1})", false, {}},
      {R"("action")", false, {}},
      {R"("later")", false, {}},
  };
  for (const Case& c : cases) {
    const Result<json::Value> v = json::parse(c.text);
    ASSERT_TRUE(v.ok());
    LockPlay play;
    const Status st = read(*v, play);
    EXPECT_EQ(st.ok(), c.ok) << c.text;
    // On a refusal the kind is not compared, so the empty kind in the refused rows of the table
    // says nothing about what read leaves in the record.
    if (st.ok()) {
      EXPECT_EQ(play.kind, c.kind) << c.text;
    }
  }
}

// A lock's play read from a request parsed with only the keys its readers
// look for gives the record or the refusal that the whole document gives:
// the first key names the variant, a second key is refused after it.
TEST(ThreeWayConfigJson, LockPlayFromALeanDocumentReadsAsFromTheWhole) {
  // The keys the lean parse is told to keep. "fold" is not among them, yet the refusals below
  // still have to name it and give its column.
  const std::string_view kept[] = {"now", "action", "shares"};
  // Columns count from 1 and name the last character of the piece refused. In {"fold":1} the brace
  // is column 1 and the quoted key fills 2 to 7, hence column 7; in {"action":"a"} the string
  // fills 11 to 13, hence column 13.
  const std::string unknown = "unknown variant `fold`, expected one of `now`, `action`, `shares`";
  const struct {
    const char* text;
    std::string answer;  // empty for a play read
  } cases[] = {
      {R"({"action":2})", ""},
      {R"({"shares":[0.5,0.5]})", ""},
      {R"({})", "invalid value: map, expected map with a single key at line 1 column 2"},
      {R"({"fold":[1,2,3]})", unknown + " at line 1 column 7"},
      {R"({"fold":1,"now":null})", unknown + " at line 1 column 7"},
      {R"({"now":null,"fold":{"x":[0,0]}})", "expected value at line 1 column 11"},
      {R"({"fold":1,"y":2,"now":null})", unknown + " at line 1 column 7"},
      {R"({"action":"a","fold":1})", "invalid type: string \"a\", expected u64 at line 1 column 13"},
      {R"({"action":1, "now":null})", "expected value at line 1 column 11"},
  };
  // With a valid first key followed by a second one, the refusal points at the end of the first
  // value: in {"now":null,"fold":...} the null fills columns 8 to 11. A bad first value is
  // reported before the second key is looked at, as the row with "a" shows.
  for (const auto& c : cases) {
    const Result<json::Value> whole = json::parse(c.text);
    const Result<json::Value> lean = json::parse(c.text, kept);
    ASSERT_TRUE(whole && lean) << c.text;
    LockPlay from_whole, from_lean;
    const Status a = read(*whole, from_whole);
    const Status b = read(*lean, from_lean);
    EXPECT_EQ(a ? std::string() : a.error(), c.answer) << c.text;
    EXPECT_EQ(b ? std::string() : b.error(), c.answer) << c.text;
    // Two refusals leave no play to compare; their texts were held against the table above.
    if (a && b) {
      EXPECT_EQ(from_lean, from_whole) << c.text;
    }
  }
}

// The cards are ORed together, so their order is lost and a repeated card counts once. The parse
// result is used unchecked: pass text that reads as cards.
CardSet mask_of(const char* board) {
  CardSet m = 0;
  const std::vector<Card> cards = *parse_cards(board);
  for (Card c : cards) m |= card_bit(c);
  return m;
}

TEST(ThreeWayHands, BlankRangesGiveTheKnownSymmetriesAndClasses) {
  struct Case {
    const char* flop;
    std::size_t symmetries;
    std::size_t classes;
  };
  // 211,876 is the number of four-card hands from 49 cards. Classes follow from counting the hands
  // that a suit swap leaves alone: on Jh Th 4c the swap of diamonds and spades fixes 8,855 + 3,289
  // + 78 = 12,222 hands, and (211,876 + 12,222) / 2 = 112,049.
  const Case cases[] = {
      {"Jh Td 4c", 1, 211876},  // rainbow, three ranks
      {"Jh Th 4c", 2, 112049},  // two-tone
      {"Jh Jd 4c", 2, 114096},  // paired rainbow
      {"Jh Jd 4h", 2, 112049},  // paired two-tone
      {"Jh Th 4h", 6, 41537},   // monotone
      {"Jh Jd Jc", 6, 43761},   // trips
  };
  for (const Case& c : cases) {
    const CardSet flop = mask_of(c.flop);
    std::vector<Hands> seats;
    // A range of nothing but white space, here a space, a tab and the wide space U+3000, stands
    // for the full range. It is not refused as an empty one.
    seats.push_back(*hands_of(" \t\u3000", flop));
    ASSERT_EQ(seats[0].size(), 211876u);
    // With equal weights no slot of the sampling table has to pass part of its share to another
    // hand, so each keeps 1.
    EXPECT_TRUE(std::all_of(seats[0].keep.begin(), seats[0].keep.end(), [](float k) { return k == 1.0f; }));
    const std::vector<SuitMap> list = symmetries(flop, seats);
    // The order matters: the list of suit maps is worked out from the flop and the ranges first,
    // and the hands are then grouped into classes by that list.
    assign_classes(seats, list);
    EXPECT_EQ(list.size(), c.symmetries) << c.flop;
    EXPECT_EQ(seats[0].class_count(), c.classes) << c.flop;
    double total = 0;
    for (float w : seats[0].class_weights) total += w;
    // Exact equality holds because the weights are whole numbers that a float represents exactly
    // at this size, and the sum runs in double. A hand lost or counted twice in the grouping
    // changes the total.
    EXPECT_EQ(total, 211876.0) << c.flop;
  }
}

TEST(ThreeWayHands, AliasTableAndRangeEdges) {
  const std::vector<float> weights{1, 3};
  // The mean weight is 2, so the slots hold 1/2 = 0.5 and 3/2 = 1.5. Slot 0 keeps half its draws
  // and sends the rest to slot 1, which keeps its own: entry 0 comes up 1/2 x 0.5 = 1/4 of the
  // time, as 1 to 3 asks.
  const Alias a = alias_table(weights);
  EXPECT_EQ(a.keep, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(a.alias, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_TRUE(alias_table({}).keep.empty());

  const CardSet flop = mask_of("Jh Td 4c");
  // Both hands hold a flop card, so the text reads well but nothing can be dealt. This has a
  // sentence of its own.
  const Result<Hands> none = hands_of("JhAsKsQs, TdAcKcQc", flop);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), kNoHandsLeft);
  // A hand that clashes with the flop is dropped without a refusal as long as others remain. The
  // cards of a kept hand are stored in ascending order, whatever order the text has.
  const Result<Hands> mixed = hands_of("JhAsKsQs, 9c8c7c6c, AhAdKhKd:0.5", flop);
  ASSERT_TRUE(mixed.ok());
  ASSERT_EQ(mixed->size(), 2u);
  EXPECT_EQ(mixed->cards[0], (std::array<Card, 4>{*parse_card("6c"), *parse_card("7c"), *parse_card("8c"),
                                                  *parse_card("9c")}));
  EXPECT_EQ(mixed->weights[1], 0.5f);
  EXPECT_FALSE(hands_of("AhAd", flop).ok());

  // Twins under the swap of spades and diamonds on a two-tone flop.
  struct Twin {
    float weight;
    std::size_t symmetries;
  };
  // A weight of 0.99 against 1 breaks the swap and leaves the identity alone, while a difference
  // of about 5e-7 still counts as equal weights. Asking for exact equality would lose the second
  // symmetry.
  for (const Twin& t : {Twin{0.99f, 1}, Twin{1.0000005f, 2}}) {
    const CardSet two_tone = mask_of("Jh Th 4c");
    std::vector<Hands> seats;
    seats.push_back(*hands_of("AsKsQdJd:1, AdKdQsJs:" + std::to_string(t.weight), two_tone));
    // Written straight into the hands because std::to_string prints six decimals: 1.0000005
    // becomes "1.000000" in the range text, and the tiny difference would be gone.
    seats[0].weights[1] = t.weight;
    EXPECT_EQ(symmetries(two_tone, seats).size(), t.symmetries) << t.weight;
  }
}

// The closing brace is left off on purpose; the function below adds it after the extra keys.
constexpr const char* kBase =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":10000,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"])";

// The tail has to be empty or begin with a comma, since it follows the ranges array directly.
std::string with(const std::string& tail) { return std::string(kBase) + tail + "}"; }

// Many rows break several rules at once, and the sentence expected shows which check comes first:
// players, levels, board, number of ranges, chips, walks, then the ranges and the deal. Moving a
// check in the solver changes the answers here.
TEST(ThreeWayBuild, RefusesInOrder) {
  struct Case {
    std::string config;
    std::string sentence;
  };
  // Eight bet sizes and the check make nine actions at the first flop decision, one more than a
  // decision may have.
  const std::string nine_sizes =
      R"(,"postflop":{"maxRaises":1,"streets":[{"bet":[10,20,30,40,50,60,70,80],"raise":[100]},)"
      R"({"bet":[100],"raise":[100]},{"bet":[100],"raise":[100]}]})";
  // Some limits to trace: three players with a pot of 400,000,000 and stacks of 200,000,000 have
  // 1,000,000,000 between them. A pot of 2 gives three players 0 each. In the row with "JhAsKsQs"
  // the second seat is refused before the third seat's two-card hand is reached.
  const Case cases[] = {
      {R"({"players":4,"board":"Jh","pot":0,"stack":0,"ranges":[],"grades":{"turn":1,"river":1}})", kTwoOrThree},
      {R"({"players":1,"board":"Jh Td 4c","pot":1,"stack":1,"ranges":[""]})", kTwoOrThree},
      {R"({"players":3,"board":"Jh","pot":0,"stack":0,"ranges":[],"grades":{"turn":29,"river":60}})", kLevels},
      {R"({"players":3,"board":"Jh","pot":0,"stack":0,"ranges":[],"grades":{"turn":1,"river":60}})", kLevels},
      {R"({"players":3,"board":"Jh","pot":0,"stack":0,"ranges":[],"grades":{"turn":28,"river":128}})", kLevels},
      {R"({"players":3,"board":"Jh","pot":0,"stack":0,"ranges":[],"grades":{"turn":28,"river":1}})", kLevels},
      {R"({"players":3,"board":"Jh Td","pot":0,"stack":0,"ranges":[]})", kThreeCards},
      {R"({"players":3,"board":"Jh Td 4c 2s","pot":0,"stack":0,"ranges":[]})", kThreeCards},
      {R"({"players":3,"board":"Jh Jh 4c","pot":0,"stack":0,"ranges":[]})", "Jh appears twice"},
      {R"({"players":3,"board":"Jh Td 4c","pot":0,"stack":0,"ranges":["",""]})",
       "Give a range for each of the 3 players."},
      {R"({"players":3,"board":"Jh Td 4c","pot":0,"stack":5,"ranges":["","",""]})", kAboveZero},
      {R"({"players":3,"board":"Jh Td 4c","pot":5,"stack":0,"ranges":["","",""]})", kAboveZero},
      {R"({"players":3,"board":"Jh Td 4c","pot":1000,"stack":400000000,"ranges":["","",""],"walks":0})",
       kTooManyChips},
      {R"({"players":3,"board":"Jh Td 4c","pot":2147483647,"stack":2147483647,"ranges":["","",""]})",
       kTooManyChips},
      // The limit itself is refused, as the sentence says (a hundredth below is taken: the next case's
      // refusal comes after the chip check).
      {R"({"players":3,"board":"Jh Td 4c","pot":400000000,"stack":200000000,"ranges":["","",""],"walks":0})",
       kTooManyChips},
      {R"({"players":3,"board":"Jh Td 4c","pot":399999999,"stack":200000000,"ranges":["","",""],"walks":0})",
       kNoWalks},
      {R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["","","Zz"],"walks":0})", kNoWalks},
      {R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["","",""],"batches":0})", kNoWalks},
      {R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["","JhAsKsQs","AhAd"]})", kNoHandsLeft},
      {R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAdKhKd","AhQsQdJc",""]})", kNoDeal},
      {R"({"players":3,"board":"Jh Td 4c","pot":2,"stack":100,"ranges":["","",""]})", kAboveZero},
      {with(nine_sizes), "A decision has 9 actions; at most 8 are allowed."},
  };
  for (const Case& c : cases) {
    const Result<ThreeWayConfig> config = read_three_way_config(c.config);
    ASSERT_TRUE(config.ok()) << c.config << ": " << config.error();
    const Result<Estimate> e = ThreeWaySolver::estimate(*config);
    ASSERT_FALSE(e.ok()) << c.config;
    EXPECT_EQ(e.error(), c.sentence) << c.config;
    // Building has to refuse with the same sentence as estimating, so a check added to one path
    // and not to the other shows up here.
    const auto built = ThreeWaySolver::create(*config);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error(), c.sentence);
  }
  // The range text's own sentence passes through.
  const Result<Estimate> bad = ThreeWaySolver::estimate(*read_three_way_config(
      R"({"players":2,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["","Zz9"]})"));
  ASSERT_FALSE(bad.ok());
  // Held against the range parser's own error, so its wording can change without touching this
  // test.
  EXPECT_EQ(bad.error(), parse_range("Zz9").error());
  // Largest levels are accepted; pot 7 for three players leaves 0.01 dead.
  const Result<ThreeWayConfig> edge = read_three_way_config(
      R"({"players":3,"board":"Jh Td 4c","pot":7,"stack":100,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"],)"
      R"("grades":{"turn":28,"river":127}})");
  // A pot of 7 splits as 2 from each of three players, and the 1 left over is the dead 0.01.
  const Result<Estimate> e = ThreeWaySolver::estimate(*edge);
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->hands, (std::vector<std::uint64_t>{1, 1, 1}));
}

// An iteration is never cut short, and one walks batches x walks walks from
// the flop: both are bounded by what they walk together, and by what the
// busiest core walks, in the same steps
// as the preflop solvers. A walk of the full-range default spot costs 85
// (25 for its deal, 54.7 counted cells at 1.08 each with 536 MB of tables).
TEST(ThreeWayBuild, BatchesAndWalksPastOneIterationsBoundAreRefused) {
  // Left open like kBase, so the extra keys of each case can follow before the brace.
  const std::string spot = R"({"players":3,"board":"Jh Td 4c","pot":1800,"stack":9100,"ranges":["","",""])";
  // The units are batches x walks x 85. For 192 batches, 36,764 walks give 599,988,480 and pass;
  // one walk more gives 600,004,800 and is refused.
  auto refusal = [](const std::string& units, const std::string& batches, const std::string& walks) {
    return "One iteration of this solve would take as long as " + units + " steps of a heads-up walk: " + batches +
           " batches × " + walks +
           " walks × 85 for a walk through this betting tree; at most 600,000,000 are allowed, because an iteration "
           "cannot be stopped once it has started. Lower \"batches\" or \"walks\", or use fewer bet and raise sizes "
           "or a lower raise cap.";
  };
  // A batch's walks run on one core and every batch is a task of its own,
  // so the batches the busiest of 8 cores takes are bounded to an eighth.
  auto one_core = [](const std::string& units, const std::string& batches, const std::string& busiest,
                     const std::string& walks) {
    // The busiest core's batches are the batches divided by 8, rounded up: 9 batches give it 2,
    // and 2 x 500,000 x 85 = 85,000,000 is over the limit although the whole iteration,
    // 382,500,000, is under its own.
    return "One core would work on one iteration of this solve for as long as " + units +
           " steps of a heads-up walk: " + batches + (batches == "1" ? " batch shares" : " batches share") +
           " 8 cores, " + busiest +
           " to the busiest, each " + walks +
           " walks × 85 for a walk through this betting tree; at most 75,000,000 are allowed on one core, because "
           "an iteration cannot be stopped once it has started and a batch's walks run one after another. Lower "
           "\"walks\", or use a multiple of 8 \"batches\", fewer bet and raise sizes or a lower raise cap.";
  };
  struct Case {
    std::string extra;
    std::string sentence;  // empty: accepted
  };
  // 192 x 36,765 is over both limits and gets the sentence on the whole iteration, so that check
  // comes first. The rows with 4,294,967,295 need 64-bit products: 192 x 4,294,967,295 x 85 is
  // about 7 x 10^13.
  const Case cases[] = {
      {R"(,"batches":1,"walks":7058823)", one_core("599,999,955", "1", "1", "7,058,823")},
      {R"(,"batches":1,"walks":882353)", one_core("75,000,005", "1", "1", "882,353")},
      {R"(,"batches":1,"walks":882352)", ""},
      {R"(,"batches":8,"walks":882352)", ""},
      {R"(,"batches":9,"walks":500000)", one_core("85,000,000", "9", "2", "500,000")},
      {R"(,"batches":193,"walks":36000)", one_core("76,500,000", "193", "25", "36,000")},
      {R"(,"batches":4294967295,"walks":1)", refusal("365,072,220,075", "4,294,967,295", "1")},
      {R"(,"batches":192,"walks":4294967295)", refusal("70,093,866,254,400", "192", "4,294,967,295")},
      {R"(,"batches":1000000,"walks":256)", refusal("21,760,000,000", "1,000,000", "256")},
      {R"(,"batches":192,"walks":36765)", refusal("600,004,800", "192", "36,765")},
      {R"(,"batches":192,"walks":36764)", ""},
      {R"(,"batches":192,"walks":25600)", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    const Result<ThreeWayConfig> config = read_three_way_config(spot + c.extra + "}");
    ASSERT_TRUE(config.ok()) << config.error();
    const Result<Estimate> e = ThreeWaySolver::estimate(*config);
    if (c.sentence.empty()) {
      ASSERT_TRUE(e.ok()) << e.error();
      EXPECT_EQ(e->walk_weight, 85u);
      // Accepted cases are estimated and not built, which would allocate the tables of a
      // full-range solve on each of them.
      continue;
    }
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), c.sentence);
    // Refused before anything is allocated: (2^32 - 1) batches once ran out of memory.
    const auto built = ThreeWaySolver::create(*config);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error(), c.sentence);
  }
}

// Every hand of the 49 live cards that holds the given card.
std::string hands_holding(const char* held, const char* flop) {
  // The held card has to be off the flop. Otherwise no hand passes the filter, the text comes out
  // empty, and an empty range means the full one.
  const CardSet dead = mask_of(flop);
  const Card x = *parse_card(held);
  std::string text;
  for (const Hand& h : Range::full(dead).hands) {
    if (!(hand_mask(h) & card_bit(x))) continue;
    for (Card c : h) text += card_text(c);
    text += ' ';
  }
  return text;
}

TEST(ThreeWayBuild, ClashFreeSearchIsFastForFullAndOverlappingRanges) {
  const std::string as_hands = hands_holding("As", "Jh Td 4c");
  // Eleven cards make 330 hands; three disjoint hands need twelve.
  std::string eleven;
  const std::vector<Card> cards = *parse_cards("2c2d2h2s3c3d3h3s5c5d5h");
  // The indices rise from a to d, so each set of four cards is written once: 11 x 10 x 9 x 8 / 24
  // = 330 hands.
  for (std::size_t a = 0; a < cards.size(); ++a)
    for (std::size_t b = a + 1; b < cards.size(); ++b)
      for (std::size_t c = b + 1; c < cards.size(); ++c)
        for (std::size_t d = c + 1; d < cards.size(); ++d)
          eleven += card_text(cards[a]) + card_text(cards[b]) + card_text(cards[c]) + card_text(cards[d]) + " ";
  struct Case {
    std::array<std::string, 3> ranges;
    bool deal;
  };
  // Two seats that both need As can never be dealt together, whichever seats they are. Two hands
  // from the eleven cards take eight of them, so a full range in the third seat still finds a
  // hand.
  const Case cases[] = {
      {{"", "", ""}, true},
      {{as_hands, as_hands, ""}, false},
      {{as_hands, "", as_hands}, false},
      {{as_hands, "", ""}, true},
      {{eleven, eleven, eleven}, false},
      {{eleven, eleven, ""}, true},
  };
  for (const Case& c : cases) {
    ThreeWayConfig config;
    config.players = 3;
    config.board = "Jh Td 4c";
    config.pot = 900;
    config.stack = 100;
    config.ranges = {c.ranges.begin(), c.ranges.end()};
    // The clock covers the estimate alone, since that is where the search for a deal without
    // shared cards runs.
    const auto start = std::chrono::steady_clock::now();
    const Result<Estimate> e = ThreeWaySolver::estimate(config);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(e.ok(), c.deal);
    if (!e.ok()) {
      EXPECT_EQ(e.error(), kNoDeal);
    }
    // Generous for the sanitizers; an exhaustive search takes minutes here.
    EXPECT_LT(seconds, 20.0);
  }
}

TEST(ThreeWayBuild, StepAmountsCarryDeadMoneyAndRake) {
  struct Case {
    multiway::GameKind kind;
    multiway::Commit commit;
    std::uint8_t player;
    float dead;
    Rake rake;
    std::array<float, 3> amounts;
    float pot;
  };
  // Commits are in hundredths and amounts in big blinds. At a fold, player is the seat that wins:
  // it takes 14 and put in 6, hence 8. At a showdown it is a bit mask, 7 for three seats and 3 for
  // the first two. The rake is 5% of 30 = 1.5, cut to 1 by the cap; a cap of 0 means no cap, which
  // leaves 28.5.
  const Case cases[] = {
      {multiway::GameKind::kFold, {200, 600, 600}, 1, 0, {}, {-2, 8, -6}, 14},
      {multiway::GameKind::kShowdown, {1000, 1000, 1000}, 7, 0, {5, 1}, {10, 10, 10}, 29},
      {multiway::GameKind::kShowdown, {1000, 1000, 1000}, 7, 0, {5, 0}, {10, 10, 10}, 28.5f},
      {multiway::GameKind::kShowdown, {200, 200, 0}, 3, 0.01f, {}, {2, 2, 0}, 4.01f},
  };
  for (const Case& c : cases) {
    multiway::GameNode node;
    node.kind = c.kind;
    node.commit = c.commit;
    node.player = c.player;
    const Step st = node_step(node, c.dead, c.rake);
    for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(st.amounts[s], c.amounts[s]);
    EXPECT_FLOAT_EQ(st.pot, c.pot);
  }
}

TEST(ThreeWayBuild, MemoryMatchesTheEstimateInEveryPrecision) {
  for (const char* precision : {"full", "halfRegrets", "half", "compact"}) {
    const Result<ThreeWayConfig> c = read_three_way_config(
        R"({"players":3,"board":"Jh Th 4c","pot":600,"stack":1000,"ranges":["AhAd7s6s,AsAc7h6h","KcQsJdTs","9h8h7c5c"],)"
        R"("grades":{"turn":4,"river":5},"precision":")" +
        std::string(precision) + "\"}");
    ASSERT_TRUE(c.ok()) << c.error();
    const Result<Estimate> e = ThreeWaySolver::estimate(*c);
    ASSERT_TRUE(e.ok()) << e.error();
    const auto sv = ThreeWaySolver::create(*c);
    ASSERT_TRUE(sv.ok()) << sv.error();
    // Exact equality: memory that the solver counts and the estimate leaves out, or the reverse,
    // fails here, in whichever precision it occurs.
    EXPECT_EQ((*sv)->memory_bytes(), e->memory_bytes) << precision;
    EXPECT_GT(e->decisions[0], 0u);
    EXPECT_GT(e->decisions[2], 0u);
  }
}

TEST(ThreeWayBuild, RunoutIdsAndTwoSeatLayout) {
  // Single-hand ranges on a rainbow flop: only the identity symmetry.
  const Result<ThreeWayConfig> c = read_three_way_config(
      R"({"players":2,"board":"Jh Td 4c","pot":600,"stack":1000,"ranges":["AhAd7s6s","KcQsJdTh"],)"
      R"("grades":{"turn":3,"river":4,"everyRiver":true}})");
  const auto built = ThreeWaySolver::create(*c);
  ASSERT_TRUE(built.ok()) << built.error();
  const ThreeWaySolver& sv = **built;
  // With nothing but the identity, each turn card is a class of its own and a pair's id is its
  // position in the table: with 49 live cards, turn 2 and river 5 give 2 x 49 + 5 = 103. The
  // diagonal, where one card would come twice, holds 0.
  for (int t = 0; t < kLive; ++t) {
    EXPECT_EQ(sv.runout_data.turn_class[t], t);
    for (int r = 0; r < kLive; ++r) EXPECT_EQ(sv.runout_data.runout_id[t * kLive + r], t == r ? 0 : t * kLive + r);
  }
  // Arrays have room for three seats even when two play. The third seat then has to stay inert:
  // base 0, amounts 0 and no decision of its own.
  EXPECT_EQ(sv.value_bases[2], 0u);
  for (const Step& st : sv.steps) {
    EXPECT_EQ(st.amounts[2], 0.0f);
    if (st.kind == StepKind::decision) {
      EXPECT_LT(st.seat, 2);
    }
  }
  // Monotone flop, blank ranges, every river: canonical pair ids.
  const Result<ThreeWayConfig> mono = read_three_way_config(
      R"({"players":2,"board":"Jh Th 4h","pot":600,"stack":1000,"ranges":["AhAd7s6s","KcQsJdTc"],)"
      R"("grades":{"turn":3,"river":4,"everyRiver":true}})");
  const auto m = ThreeWaySolver::create(*mono);
  ASSERT_TRUE(m.ok()) << m.error();
  // An id names the pair itself or one numbered before it, so it may not exceed the pair's own
  // position.
  for (int t = 0; t < kLive; ++t)
    for (int r = 0; r < kLive; ++r) EXPECT_LE((*m)->runout_data.runout_id[t * kLive + r], t * kLive + r);
}

}  // namespace
}  // namespace plo::preflop::threeway
