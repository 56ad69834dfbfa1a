/*
 * Checks hand ranges from the bottom up: building every hand of the live cards, dropping dead
 * ones, indexing them, and reading hands, weights and whole ranges from text. A card is four times
 * its rank plus its suit, so the two of clubs is 0 and the ace of spades 51, and a hand holds its
 * four codes in descending order. The parser tests are tables whose rows pin exact results or
 * exact messages, and the last test writes out the full range and parses it back.
 */
#include "core/range.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace plo {
namespace {

// Expected when the text yields no complete hand at all. A hand that is read and then dropped for
// weight 0 is a different outcome: an empty range and no error.
const char* const kNoHands =
    "No hands found. A hand looks like AsKhQcTd, optionally followed by a weight such as @86.";

// Failure is recorded with EXPECT because ASSERT needs a void function; the caller then goes on
// with a value-initialised hand instead of dereferencing an error.
Hand hand_of(const char* text) {
  Result<Hand> h = parse_hand(text);
  EXPECT_TRUE(h.ok()) << text;
  return h.ok() ? *h : Hand{};
}

std::string range_text(const Range& r) {
  std::string s;
  for (std::size_t i = 0; i < r.size(); ++i) {
    for (const Card c : r.hands[i]) s += card_text(c);
    s += '@' + std::to_string(r.weights[i]) + ' ';
  }
  return s;
}

TEST(RangeFull, NoDeadCards) {
  const Range r = Range::full(0);
  ASSERT_EQ(r.size(), 270725u);
  ASSERT_EQ(r.weights.size(), 270725u);
  EXPECT_EQ(r.hands.front(), (Hand{3, 2, 1, 0}));
  EXPECT_EQ(r.hands[1], (Hand{4, 2, 1, 0}));
  EXPECT_EQ(r.hands.back(), (Hand{51, 50, 49, 48}));
  for (const float w : r.weights) ASSERT_EQ(w, 1.0f);
  // Cards descending inside a hand; hands strictly increasing by their
  // ascending codes read lowest first, so every hand appears once.
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Hand& h = r.hands[i];
    ASSERT_TRUE(h[0] > h[1] && h[1] > h[2] && h[2] > h[3]) << i;
    if (i > 0) {
      const Hand& p = r.hands[i - 1];
      // Stored order cannot be compared directly: {51, 2, 1, 0} comes just before {4, 3, 1, 0},
      // and only read lowest first, as {0, 1, 2, 51} and {0, 1, 3, 4}, do they increase.
      ASSERT_TRUE((Hand{p[3], p[2], p[1], p[0]}) < (Hand{h[3], h[2], h[1], h[0]})) << i;
    }
  }
}

TEST(RangeFull, LiveCardsOnly) {
  const Result<std::vector<Card>> flop = parse_cards("As Kd 7h");
  ASSERT_TRUE(flop.ok());
  CardSet dead = 0;
  for (const Card c : *flop) dead |= card_bit(c);
  const Range r = Range::full(dead);
  // 49 live cards remain, and 49 choose 4 is 211876.
  EXPECT_EQ(r.size(), 211876u);
  for (const Hand& h : r.hands) ASSERT_EQ(hand_mask(h) & dead, 0u);

  // Shifting by twelve leaves the 52 card bits set, and clearing the lowest four revives cards 0
  // to 3, which make exactly one hand. With three live cards the result is an empty range, not a
  // failure.
  EXPECT_EQ(Range::full((~CardSet{0} >> 12) & ~CardSet{0xF}).size(), 1u);  // only the four twos live
  EXPECT_EQ(Range::full((~CardSet{0} >> 12) & ~CardSet{0x7}).size(), 0u);  // three live cards
}

// Of five hands two survive: the first holds the dead ace, the third has weight 0 and the fourth a
// NaN weight, which a plain test for equality with 0 would let through. Hands and weights have to
// be compacted together, or 0.25 would end up beside the wrong hand.
TEST(RangeRemoveDead, DropsDeadCardsAndZeroWeights) {
  Range r;
  r.hands = {hand_of("AsKhQcTd"), hand_of("KsKhQcTd"), hand_of("9s8s7s6s"), hand_of("5c4c3c2c"),
             hand_of("AhAdAc2d")};
  r.weights = {1.0f, 0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
  r.remove_dead(card_bit(make_card(12, 3)));  // ace of spades
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.hands[0], hand_of("KsKhQcTd"));
  EXPECT_EQ(r.hands[1], hand_of("AhAdAc2d"));
  EXPECT_EQ(r.weights, (std::vector<float>{0.5f, 0.25f}));
}

TEST(HandComboIndex, DenseAndDistinctOverEveryHand) {
  const Range r = Range::full(0);
  // One flag per index: the bound and the absence of repeats together show that a table of
  // kHandCombos entries can be addressed without two hands sharing one.
  std::vector<bool> seen(kHandCombos, false);
  for (const Hand& h : r.hands) {
    const std::uint32_t k = hand_combo_index(h);
    ASSERT_LT(k, kHandCombos);
    ASSERT_FALSE(seen[k]);
    seen[k] = true;
  }
}

// The shape is exactly four pairs of rank then suit, in upper or lower case, so sAhKcQdT with its
// suits first fails.
TEST(ShapedLikeHand, Table) {
  struct Case {
    const char* text;
    bool shaped;
  } cases[] = {
      {"AsKhQcTd", true}, {"asKHqcTD", true}, {"2c3d4h5s", true}, {"AsKhQcXd", false},
      {"AsKhQc1d", false}, {"AsKhQcTx", false}, {"AsKhQcT", false}, {"AsKhQcTdJ", false},
      {"sAhKcQdT", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shaped_like_hand(c.text), c.shaped) << c.text;
}

// The value comes back as written: trailing per cent signs are dropped without dividing, so 50%
// gives 50, and scaling is left to parse_range. A number too small for a float, such as 1e-50,
// becomes 0 and passes, while 1e39 is too large and fails, as do spelled-out infinities and NaN.
TEST(ParseWeight, Table) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"86", true, 86.0f},     {"0.86", true, 0.86f},  {".5", true, 0.5f},     {"5.", true, 5.0f},
      {"+2", true, 2.0f},      {"1e2", true, 100.0f},  {"2.5E-1", true, 0.25f}, {"50%", true, 50.0f},
      {"50%%%", true, 50.0f},  {"-0", true, 0.0f},     {"0", true, 0.0f},      {"1e-50", true, 0.0f},
      {"-1", false, 0},        {"abc", false, 0},      {"", false, 0},         {"%", false, 0},
      {".", false, 0},         {"1e", false, 0},       {"1e+", false, 0},      {"5%0", false, 0},
      {"1.2.3", false, 0},     {" 1", false, 0},       {"1 ", false, 0},       {"0x10", false, 0},
      {"inf", false, 0},       {"-Infinity", false, 0}, {"NaN", false, 0},     {"1e39", false, 0},
      {"1e999999999999", false, 0}, {"++1", false, 0},
  };
  for (const Case& c : cases) {
    const Result<float> r = parse_weight(c.text, "TOKEN");
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(*r, c.value) << c.text;
    else
      EXPECT_EQ(r.error(), "'TOKEN' has an invalid weight") << c.text;
  }
}

// Cards given in ascending order come back as 51, 46, 40, 33. The messages quote the text as
// typed, so the lower-case 'as' stays although it counts as the same card as As.
TEST(ParseHand, Messages) {
  const Result<Hand> h = parse_hand("TdQcKhAs");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, (Hand{51, 46, 40, 33}));

  const Result<Hand> twice = parse_hand("AsKhQcas");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "'AsKhQcas' uses the same card twice");

  const Result<Hand> bad = parse_hand("AsKhQcXd");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "'AsKhQcXd' is not a four-card hand");

  const Result<Hand> short_text = parse_hand("AsKh");
  ASSERT_FALSE(short_text.ok());
  EXPECT_EQ(short_text.error(), "'AsKh' is not a four-card hand");
}

// Each case: the text, then either the expected hands and weights in order,
// or the expected message.
struct RangeCase {
  const char* text;
  std::vector<std::pair<const char*, float>> hands;
  // Null means that the parse must succeed, even when hands is empty.
  const char* error;
};

// A weight after @ is per cent and capped at 1: @86 gives 0.86 and @150 gives 1. Weights after a
// colon, an equals sign or a space are plain, and one of them above 1 turns the plain weights of
// the text into per cent, so 0.5 beside 50 gives 0.005 and 0.5. A hand listed twice keeps the
// place of its first kept entry and the larger weight.
TEST(ParseRange, Table) {
  const RangeCase cases[] = {
      {"AsKhQcTd", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"TdQcKhAs", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"AsKhQcTd@86", {{"AsKhQcTd", 0.86f}}, nullptr},
      {"AsKhQcTd:0.86", {{"AsKhQcTd", 0.86f}}, nullptr},
      {"AsKhQcTd=0.86", {{"AsKhQcTd", 0.86f}}, nullptr},
      {"AsKhQcTd 0.86", {{"AsKhQcTd", 0.86f}}, nullptr},
      {"AsKhQcTd 86", {{"AsKhQcTd", 0.86f}}, nullptr},
      {"AsKhQcTd:0.5 KsKhQcTd:50", {{"AsKhQcTd", 0.005f}, {"KsKhQcTd", 0.5f}}, nullptr},
      {"AsKhQcTd@150", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"AsKhQcTd@50%", {{"AsKhQcTd", 0.5f}}, nullptr},
      {"AsKhQcTd:0.5%", {{"AsKhQcTd", 0.5f}}, nullptr},
      {"AsKhQcTd:1", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"AsKhQcTd:1.5", {{"AsKhQcTd", 1.5f / 100.0f}}, nullptr},
      // A per-cent weight above 1 does not switch plain weights to per cent.
      {"AsKhQcTd@80 KsKhQcTd:0.5", {{"AsKhQcTd", 0.8f}, {"KsKhQcTd", 0.5f}}, nullptr},
      {"As Kh Qc Td", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"As Kh Qc Td 30", {{"AsKhQcTd", 0.3f}}, nullptr},
      {"As Kh AsKhQcTd Qc Td", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"As Kh Qc As", {}, "'AsKhQcAs' uses the same card twice"},
      {"AsKhQcAs", {}, "'AsKhQcAs' uses the same card twice"},
      {"AsKhQcAs@50", {}, "'AsKhQcAs' uses the same card twice"},
      {"AsKhQcTd@0", {}, nullptr},
      {"AsKhQcTd 0 KsKhQcTd", {{"KsKhQcTd", 1.0f}}, nullptr},
      {"", {}, kNoHands},
      {" \t\n,;|", {}, kNoHands},
      {"Range: none", {}, kNoHands},
      {"AsKhQcXd", {}, kNoHands},
      {"As Kh Qc", {}, kNoHands},
      {"AsKhQcTd@abc", {}, "'AsKhQcTd@abc' has an invalid weight"},
      {"AsKhQcTd:", {}, "'AsKhQcTd:' has an invalid weight"},
      {"AsKhQcTd:inf", {}, "'AsKhQcTd:inf' has an invalid weight"},
      {"AsKhQcTd -1", {}, "'-1' has an invalid weight"},
      {"AsKhQcTd +inf", {}, "'+inf' has an invalid weight"},
      {"AsKhQcTd Infinity", {}, "'Infinity' is not a valid weight"},
      {"AsKhQcTd NaN", {}, "'NaN' is not a valid weight"},
      {"AsKhQcTd inf", {}, "'inf' is not a valid weight"},
      // Not waiting: the word is ignored.
      {"AsKhQcTd@50 nan", {{"AsKhQcTd", 0.5f}}, nullptr},
      {"NaN -1 AsKhQcTd", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"AsKhQcTd note 0.5", {{"AsKhQcTd", 0.5f}}, nullptr},
      {"AsKhQcTd @50", {{"AsKhQcTd", 1.0f}}, nullptr},
      // A single card between hand and weight leaves the hand waiting.
      {"AsKhQcTd 2c 0.5", {{"AsKhQcTd", 0.5f}}, nullptr},
      // A weight is taken only once.
      {"AsKhQcTd 0.5 0.7", {{"AsKhQcTd", 0.5f}}, nullptr},
      {"AsKhQcTd@20, TdQcKhAs@60", {{"AsKhQcTd", 0.6f}}, nullptr},
      {"AsKhQcTd@60; TdQcKhAs@20", {{"AsKhQcTd", 0.6f}}, nullptr},
      {"KsKhQcTd@10|AsKhQcTd@20,KsKhQcTd@5", {{"KsKhQcTd", 0.1f}, {"AsKhQcTd", 0.2f}}, nullptr},
      // A dropped entry claims no place; the first kept one does.
      {"AsKhQcTd@0 KsKhQcTd AsKhQcTd@30", {{"KsKhQcTd", 1.0f}, {"AsKhQcTd", 0.3f}}, nullptr},
      {"ASKHQCTD=.25", {{"AsKhQcTd", 0.25f}}, nullptr},
      {"AsKhQcTd:5:6", {}, "'AsKhQcTd:5:6' has an invalid weight"},
      {"AsKhQcTd@1e-50", {}, nullptr},
      // Unicode separators: no-break space, ideographic space, line separator.
      {"AsKhQcTd\xC2\xA0" "50\xE3\x80\x80KsKhQcTd\xE2\x80\xA8" "25",
       {{"AsKhQcTd", 0.5f}, {"KsKhQcTd", 0.25f}}, nullptr},
      // Other characters of several bytes are simply words.
      {"H\xC3\xA9ros: AsKhQcTd \xE2\x82\xAC", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"AsKhQcTd \xC3\xA9", {{"AsKhQcTd", 1.0f}}, nullptr},
      // Bytes that are no UTF-8 character (a lone lead byte, a stray
      // continuation byte, an overlong form, a surrogate) belong to their
      // word; messages show them as U+FFFD.
      {"AsKhQcTd \xC3", {{"AsKhQcTd", 1.0f}}, nullptr},
      {"AsKhQcTd\xC2 50", {}, kNoHands},
      {"As\x80KhQcTd", {}, kNoHands},
      {"AsKhQcTd\xC0\xA0" "50", {}, kNoHands},
      {"AsKhQcTd \xED\xA0\x80 50", {{"AsKhQcTd", 0.5f}}, nullptr},
      {"AsKhQcTd@5\xFF", {}, "'AsKhQcTd@5\xEF\xBF\xBD' has an invalid weight"},
      {"AsKhQcTd 5\xE2\x82", {}, "'5\xEF\xBF\xBD\xEF\xBF\xBD' has an invalid weight"},
  };
  for (const RangeCase& c : cases) {
    const Result<Range> r = parse_range(c.text);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    Range want;
    for (const auto& [hand, weight] : c.hands) {
      want.hands.push_back(hand_of(hand));
      want.weights.push_back(weight);
    }
    EXPECT_EQ(r->hands, want.hands) << c.text << " gave " << range_text(*r);
    EXPECT_EQ(r->weights, want.weights) << c.text << " gave " << range_text(*r);
  }
}

TEST(ParseRange, ReadsBackEveryHandOfTheFullRange) {
  const Range full = Range::full(0);
  std::string text;
  text.reserve(full.size() * 12);
  // Written in reverse and with the cards ascending, to exercise the sorting
  // and the order of first appearance; every hand once more at the end with a
  // smaller weight, which must not change anything.
  for (std::size_t i = full.size(); i-- > 0;) {
    for (int k = 3; k >= 0; --k) text += card_text(full.hands[i][k]);
    text += "@75,";
  }
  for (const Hand& h : full.hands) {
    for (const Card c : h) text += card_text(c);
    text += ":0.5 ";
  }
  // The @75 entries do not turn the plain 0.5 into per cent, so each hand has 0.75 and 0.5 to
  // choose from and keeps the larger.
  const Result<Range> r = parse_range(text);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), full.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    // First appearance was in reverse, so parsed hand 0 is the last hand of the full range.
    ASSERT_EQ(r->hands[i], full.hands[full.size() - 1 - i]) << i;
    ASSERT_EQ(r->weights[i], 0.75f) << i;
  }
}

}  // namespace
}  // namespace plo
