/*
 * Pins how a spot's JSON text becomes a SpotConfig, how its numbers are checked and how it turns
 * into tree settings. Reading and validation are separate stages: read_spot_config() refuses bad
 * text with a line and column, while validate_numbers() reports numeric limits as plain sentences.
 * Messages are compared exactly, so rewording one or reordering the checks breaks tests here. Many
 * cases start from one minimal spot and change a field or two. The abstraction settings are tested
 * alone through read() and validate(), then inside a whole spot.
 */
#include "core/spot_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace plo {
namespace {

// Gives only board, pot, stack and ranges, so every other field in the parsed result is a default.
constexpr const char* kMinimal = R"({"board":"AhKh7c","pot":10,"stack":100,"ranges":["",""]})";

TEST(SpotConfig, MinimalObjectTakesTheDefaults) {
  auto c = read_spot_config(kMinimal);
  // The streamed error text is evaluated only when the assertion fails, so error() is not called
  // on a successful result.
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->board, "AhKh7c");
  EXPECT_EQ(c->big_blind, 1.0);
  EXPECT_EQ(c->max_raises, 4);
  EXPECT_EQ(c->allin_threshold, 0.15);
  // Unset is kept distinct from zero at this stage; tree_config() later turns it into 0.0.
  EXPECT_FALSE(c->river_allin_threshold);
  EXPECT_EQ(c->rake_pct, 0);
  EXPECT_EQ(c->rake_cap, 0);
  EXPECT_EQ(c->max_memory_mb, 3000);
  EXPECT_FALSE(c->abstraction);
  for (const auto& player : c->sizes)
    for (const auto& street : player) EXPECT_TRUE(street.bet.empty() && street.raise.empty());
  // A megabyte is 1024 * 1024 bytes here. The product, 3,145,728,000, does not fit a signed 32-bit
  // int, hence the ull operands.
  EXPECT_EQ(budget_bytes(*c), 3000ull * 1048576ull);
}

TEST(SpotConfig, ReaderRefusalsCarryTheirPosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns count from 1 and point at the last character of what was refused: the closing brace
  // for a missing field, the closing quote of the second key for a duplicate, the final character
  // of a bad value. In the fourth case the second "pot" spans columns 27 to 31, so 31 is reported.
  // A newline restarts the column count. When several fields are missing, as in {}, board is named
  // first. An integer field refuses 4.0 even though its value is whole.
  const Case cases[] = {
      {"{}", "missing field `board` at line 1 column 2"},
      {R"({"pot":1,"stack":1,"ranges":["",""]})", "missing field `board` at line 1 column 36"},
      {R"({"board":"AhKh7c","stack":1,"ranges":["",""]})", "missing field `pot` at line 1 column 45"},
      {R"({"board":"AhKh7c","pot":1,"pot":2,"stack":1,"ranges":["",""]})",
       "duplicate field `pot` at line 1 column 31"},
      {"{\"board\":\"AhKh7c\",\n\"pot\":1,\n\"pot\":2}", "duplicate field `pot` at line 3 column 5"},
      {R"({"board":"AhKh7c","pot":1,"stack":1,"ranges":["",""],"maxRaises":4.0})",
       "invalid type: floating point `4.0`, expected u8 at line 1 column 68"},
      {R"({"board":"AhKh7c","pot":1,"stack":1,"ranges":["",""],"maxRaises":300})",
       "invalid value: integer `300`, expected u8 at line 1 column 68"},
      {R"({"board":"AhKh7c","pot":1,"stack":1,"ranges":[""]})",
       "invalid length 1, expected an array of length 2 at line 1 column 49"},
      {R"({"board":"AhKh7c","pot":"1","stack":1,"ranges":["",""]})",
       "invalid type: string \"1\", expected f64 at line 1 column 27"},
      {R"({"board":"AhKh7c","pot":1,"stack":1,"ranges":["",""]} x)",
       "trailing characters at line 1 column 55"},
  };
  for (const Case& c : cases) {
    auto r = read_spot_config(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(SpotConfig, ArrayFormNeedsFiveElementsAndDefaultsTheRest) {
  // The order is board, pot, stack, big blind, ranges, sizes, max raises. The big blind cannot be
  // left out in this form, because the ranges come after it.
  auto five = read_spot_config(R"(["AhKh7c", 10, 100, 2, ["AsAdQcJc", ""]])");
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(five->big_blind, 2);
  EXPECT_EQ(five->ranges[0], "AsAdQcJc");
  EXPECT_EQ(five->max_raises, 4);

  // A street can be an object or an array holding the bet list and then the raise list, so
  // [[33],[100]] means bet 33 and raise 100.
  auto seven = read_spot_config(
      R"(["AhKh7c", 10, 100, 1, ["", ""], [[{"bet":[75]},[[33],[100]],{}],[{},{},{}]], 3])");
  ASSERT_TRUE(seven) << seven.error();
  EXPECT_EQ(seven->max_raises, 3);
  EXPECT_EQ(seven->sizes[0][0].bet, std::vector<double>{75});
  EXPECT_EQ(seven->sizes[0][1].raise, std::vector<double>{100});

  // Four elements end before the ranges, so the read fails.
  EXPECT_FALSE(read_spot_config(R"(["AhKh7c", 10, 100, 1])"));
}

TEST(SpotConfig, UnknownKeysAndNullOptionalsAreAccepted) {
  // targetPct is not a field of the spot and is skipped. A null optional reads the same as one
  // left out.
  auto c = read_spot_config(
      R"({"targetPct":1,"board":"AhKh7c","pot":10,"stack":100,"ranges":["",""],)"
      R"("riverAllinThreshold":null,"abstraction":null})");
  ASSERT_TRUE(c) << c.error();
  EXPECT_FALSE(c->river_allin_threshold);
  EXPECT_FALSE(c->abstraction);
}

TEST(SpotConfig, BoundsAreCheckedInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(SpotConfig&);
    const char* message;  // nullptr: accepted
  };
  // Static variables can be used by lambdas without a capture, which reading the local nan and inf
  // would need.
  static double n = nan, i = inf;
  // Rows that break two rules fix the order of the checks: pot before stack, raise count before
  // bet sizes. The all-in threshold is a ratio, so 10 is the 1000 percent limit and is itself
  // allowed. The total counts the stack twice: 1,999,999.99 + 2 * 4,000,000 = 9,999,999.99 passes,
  // while a pot of 2,000,000 reaches exactly 10,000,000 and is refused.
  const Case cases[] = {
      {[](SpotConfig& c) { c.pot = 0; }, "The pot must be greater than zero."},
      {[](SpotConfig& c) { c.pot = n; }, "The pot must be greater than zero."},
      {[](SpotConfig& c) { c.pot = 0.004; }, nullptr},
      {[](SpotConfig& c) { c.stack = -0.0; }, nullptr},
      {[](SpotConfig& c) { c.stack = -1; }, "The stack cannot be negative."},
      {[](SpotConfig& c) { c.stack = i; c.pot = 0; }, "The pot must be greater than zero."},
      {[](SpotConfig& c) { c.rake_pct = 101; },
       "Rake must be between 0 and 100 percent, and the cap cannot be negative."},
      {[](SpotConfig& c) { c.rake_cap = -1; },
       "Rake must be between 0 and 100 percent, and the cap cannot be negative."},
      {[](SpotConfig& c) { c.big_blind = 0; }, "The big blind must be greater than zero."},
      {[](SpotConfig& c) { c.max_raises = 0; }, "Bets and raises per street must be between 1 and 8."},
      {[](SpotConfig& c) { c.max_raises = 9; }, "Bets and raises per street must be between 1 and 8."},
      {[](SpotConfig& c) { c.max_raises = 8; }, nullptr},
      {[](SpotConfig& c) { c.allin_threshold = 10; }, nullptr},
      {[](SpotConfig& c) { c.allin_threshold = 10.0001; },
       "The all-in threshold must be between 0 and 1000 percent of the pot."},
      {[](SpotConfig& c) { c.river_allin_threshold = -0.1; },
       "The all-in threshold must be between 0 and 1000 percent of the pot."},
      {[](SpotConfig& c) { c.sizes[1][2].raise = {50, 0}; },
       "Bet sizes must be positive percentages of the pot."},
      {[](SpotConfig& c) { c.sizes[0][0].bet = {i}; },
       "Bet sizes must be positive percentages of the pot."},
      {[](SpotConfig& c) { c.sizes[0][0].bet = {-5}; c.max_raises = 0; },
       "Bets and raises per street must be between 1 and 8."},
      {[](SpotConfig& c) { c.pot = 1'000'000; c.stack = 5'000'000; },
       "The pot and both stacks together must stay below 10,000,000 chips."},
      {[](SpotConfig& c) { c.pot = 1e300; }, "The pot and both stacks together must stay below 10,000,000 chips."},
      // The limit itself is refused, as the sentence says; a hundredth below is taken.
      {[](SpotConfig& c) { c.pot = 2'000'000; c.stack = 4'000'000; },
       "The pot and both stacks together must stay below 10,000,000 chips."},
      {[](SpotConfig& c) { c.pot = 1'999'999.99; c.stack = 4'000'000; }, nullptr},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // Parsed afresh for each row, so one change cannot leak into the next.
    SpotConfig c = *read_spot_config(kMinimal);
    cases[k].change(c);
    Status st = validate_numbers(c);
    // The gtest macro expands to a complete if/else, so the else below still pairs with this if.
    if (cases[k].message == nullptr) EXPECT_TRUE(st) << "case " << k << ": " << st.error();
    else {
      ASSERT_FALSE(st) << "case " << k;
      EXPECT_EQ(st.error(), cases[k].message) << "case " << k;
    }
  }
}

TEST(SpotConfig, AmountsBecomeHundredths) {
  // Halves round away from zero, amounts too large for int32 saturate at its maximum, and NaN
  // becomes 0.
  EXPECT_EQ(to_hundredths(0.004), 0);
  EXPECT_EQ(to_hundredths(0.005), 1);
  EXPECT_EQ(to_hundredths(-0.005), -1);
  EXPECT_EQ(to_hundredths(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(to_hundredths(std::nan("")), 0);
  SpotConfig c = *read_spot_config(kMinimal);
  c.big_blind = 0.001;
  const TreeConfig t = tree_config(c, 4);
  // 0.001 chips would round to 0 hundredths, but the tree gets a big blind of at least 1.
  EXPECT_EQ(t.big_blind, 1);
  EXPECT_EQ(t.street, 1);
  EXPECT_EQ(t.pot, 1000);
  EXPECT_EQ(t.stack, 10000);
  EXPECT_EQ(t.node_cap, 200000u);
  EXPECT_EQ(t.river_allin_threshold, 0.0);
}

TEST(SpotConfig, WrittenObjectReadsBack) {
  SpotConfig c = *read_spot_config(kMinimal);
  // The values set here differ from the defaults; otherwise a field the writer dropped would still
  // read back as equal.
  c.sizes[1][2].bet = {33, 75.5};
  c.river_allin_threshold = 0.2;
  c.abstraction = AbstractionConfig{};
  c.abstraction->texture = Texture::perfect;
  std::string text;
  // The writer fills text through a reference, so text has to outlive it.
  json::Writer w(text);
  write_json(w, c);
  auto back = read_spot_config(text);
  ASSERT_TRUE(back) << back.error() << "\n" << text;
  EXPECT_EQ(back->sizes[1][2].bet, c.sizes[1][2].bet);
  EXPECT_EQ(back->river_allin_threshold, 0.2);
  ASSERT_TRUE(back->abstraction);
  EXPECT_EQ(back->abstraction->texture, Texture::perfect);
}

TEST(AbstractionConfig, FormsAndBounds) {
  struct Case {
    const char* json;
    const char* message;  // reader or validation refusal; nullptr when accepted
    std::uint32_t buckets;
    Texture texture;
    std::uint32_t boards;
  };
  // Rows with a message leave the last three columns unchecked. Omitted fields default to medium
  // texture and 24 boards. The array form takes buckets first, then texture, and a texture may be
  // a name or an object with that name as its single key. Six elements are one too many, reported
  // at the closing bracket in column 21. With both numbers out of range, buckets is reported
  // before boards.
  const Case cases[] = {
      {R"({"buckets":0})", nullptr, 0, Texture::medium, 24},
      {R"([10,"small"])", nullptr, 10, Texture::small, 24},
      {R"({"texture":{"perfect":null},"boards":49,"buckets":1000})", nullptr, 1000, Texture::perfect, 49},
      {R"([1,"none",2,3,true,5])", "invalid length 6, expected fewer elements in array at line 1 column 21",
       0, Texture::none, 0},
      {R"({"buckets":1001})", "Strength buckets must be between 0 and 1000.", 0, Texture::none, 0},
      {R"({"boards":0})", "Boards per iteration must be between 1 and 49.", 0, Texture::none, 0},
      {R"({"boards":50})", "Boards per iteration must be between 1 and 49.", 0, Texture::none, 0},
      {R"({"buckets":1001,"boards":0})", "Strength buckets must be between 0 and 1000.", 0, Texture::none, 0},
      {R"({"texture":"huge"})",
       "unknown variant `huge`, expected one of `none`, `small`, `medium`, `large`, `perfect` at line 1 column 17",
       0, Texture::none, 0},
      {R"({"seed":1,"seed":2})", "duplicate field `seed` at line 1 column 16", 0, Texture::none, 0},
      {R"(7)", "invalid type: integer `7`, expected struct AbstractionConfig at line 1 column 1", 0,
       Texture::none, 0},
  };
  for (const Case& c : cases) {
    // Parsing is asserted on its own, so each row must be well-formed JSON and the refusals come
    // from read() or validate().
    auto doc = json::parse(c.json);
    ASSERT_TRUE(doc) << c.json;
    AbstractionConfig config;
    Status st = read(*doc, config);
    // Bounds are checked only after a successful read, so a reader message takes precedence.
    if (st) st = validate(config);
    if (c.message) {
      ASSERT_FALSE(st) << c.json;
      EXPECT_EQ(st.error(), c.message) << c.json;
    } else {
      ASSERT_TRUE(st) << c.json << ": " << st.error();
      EXPECT_EQ(config.buckets, c.buckets);
      EXPECT_EQ(config.texture, c.texture);
      EXPECT_EQ(config.boards, c.boards);
    }
  }
}

// A spot is read keeping only the keys its readers look for, so a texture
// name that is none of the five is never built; the object form must still
// name it and list the five.
TEST(AbstractionConfig, UnknownTextureNamesAreListedInEitherFormWithinASpot) {
  // Ends just before the texture value, so head.size() is the column of the colon and the value
  // starts one column later.
  const std::string head = R"({"board":"AhKh7c","pot":10,"stack":100,"ranges":["",""],"abstraction":{"texture":)";
  const std::string variants = "expected one of `none`, `small`, `medium`, `large`, `perfect`";
  struct Case {
    std::string texture;
    // Empty means the spot must be accepted, with the texture read as large.
    std::string message;
  };
  const std::size_t at = head.size();
  // "huge" with its quotes is six characters, so its closing quote sits at at + 6, or at + 7 after
  // an opening brace. An object without exactly one key is refused at the colon, column at, before
  // its brace.
  const Case cases[] = {
      {R"("huge")", "unknown variant `huge`, " + variants + " at line 1 column " + std::to_string(at + 6)},
      {R"({"huge":null})", "unknown variant `huge`, " + variants + " at line 1 column " + std::to_string(at + 7)},
      {R"({"huge":[1,2]})", "unknown variant `huge`, " + variants + " at line 1 column " + std::to_string(at + 7)},
      {R"({"large":null})", ""},
      {R"({})", "invalid type: map, expected enum Texture at line 1 column " + std::to_string(at)},
      // Two names are a map, whichever of them a reader looks for.
      {R"({"huge":null,"large":null})", "invalid type: map, expected enum Texture at line 1 column " + std::to_string(at)},
      {R"({"large":null,"huge":null})", "invalid type: map, expected enum Texture at line 1 column " + std::to_string(at)},
  };
  for (const Case& c : cases) {
    // The two braces close the abstraction object and then the spot.
    const std::string text = head + c.texture + "}}";
    auto config = read_spot_config(text);
    if (c.message.empty()) {
      ASSERT_TRUE(config) << text << ": " << config.error();
      EXPECT_EQ(config->abstraction->texture, Texture::large);
    } else {
      ASSERT_FALSE(config) << text;
      EXPECT_EQ(config.error(), c.message) << text;
    }
  }
}

}  // namespace
}  // namespace plo
