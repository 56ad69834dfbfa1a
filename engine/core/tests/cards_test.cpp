#include "core/cards.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace plo {
namespace {

using namespace std::string_literals;

TEST(ParseCard, EveryCodeReadsBackFromItsTextInAnyCase) {
  for (int code = 0; code < kCardCount; ++code) {
    const Card c = static_cast<Card>(code);
    const std::string text = card_text(c);
    for (const bool lower_rank : {false, true})
      for (const bool upper_suit : {false, true}) {
        std::string t = text;
        if (lower_rank) t[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
        if (upper_suit) t[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[1])));
        EXPECT_EQ(parse_card(t), c) << t;
      }
  }
}

TEST(ParseCard, FixedCodes) {
  EXPECT_EQ(parse_card("2c"), 0);
  EXPECT_EQ(parse_card("Td"), 33);
  EXPECT_EQ(parse_card("As"), 51);
  EXPECT_EQ(card_text(0), "2c");
  EXPECT_EQ(card_text(33), "Td");
  EXPECT_EQ(card_text(51), "As");
}

TEST(ParseCard, RefusesWhatIsNotOneCard) {
  const std::string cases[] = {
      "",     "A",     "Asd",  " As", "1s", "0c", "Ax", "sA", "AA", "ss", "10", "Bs",
      "A\0"s, "\0s"s,  "A\xC2", "\xC3\xA9",  // NUL bytes and non-ASCII bytes are no letters
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_card(text).has_value()) << '"' << text << '"';
}

struct ListCase {
  std::string text;
  std::vector<Card> cards;
};

TEST(ParseCards, ReadsCardsInTextOrder) {
  const ListCase cases[] = {
      {"As Kd Qh", {51, 45, 42}},
      {"asKDqh", {51, 45, 42}},
      {"A sK d", {51, 45}},  // white space inside a card is ignored
      {"Qh As Kd", {42, 51, 45}},  // nothing sorts a board
      {"", {}},
      {" \t\r\n\v\f", {}},
      {"2c3c4c5c6c", {0, 4, 8, 12, 16}},
      // Every white-space character of the Unicode set, as UTF-8, between the cards.
      {"As\u0085Kd\u00A0Qh\u1680Jc\u2000Tc\u200A9c\u2028"
       "8c\u2029"
       "7c\u202F6c\u205F5c\u30004c",
       {51, 45, 42, 36, 32, 28, 24, 20, 16, 12, 8}},
      {"A\u3000s", {51}},
  };
  for (const ListCase& c : cases) {
    const Result<std::vector<Card>> got = parse_cards(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.cards) << c.text;
  }
}

struct ErrorCase {
  std::string text;
  std::string message;
};

TEST(ParseCards, Messages) {
  const ErrorCase cases[] = {
      {"AsK", "'AsK' is not a list of cards"},
      {" A s K ", "' A s K ' is not a list of cards"},
      {"1s2c", "'1s' is not a card"},
      {"Ax", "'Ax' is not a card"},
      {"sA", "'sA' is not a card"},
      {"As Kd as", "as appears twice"},
      {"AsKdAS", "AS appears twice"},
      // The first failure wins, in text order.
      {"As As 1s", "As appears twice"},
      {"1s As As", "'1s' is not a card"},
      // Characters that are not white space stay, even those that look like it.
      {"As\u200BKd", "'As\u200BKd' is not a list of cards"},  // zero-width space: 3 bytes
      {"As\u00ADKd", "'\u00AD' is not a card"},               // soft hyphen: 2 bytes, a whole piece
  };
  for (const ErrorCase& c : cases) {
    const Result<std::vector<Card>> got = parse_cards(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
}

// Two-byte pieces that cut a multi-byte character are never quoted alone (the
// message would not be UTF-8); the whole text is quoted instead.
TEST(ParseCards, PiecesThatSplitACharacterAreRefusedWithTheWholeText) {
  const ErrorCase cases[] = {
      {"A\u00E9s", "'A\u00E9s' is not a list of cards"},            // letter, 2-byte, letter
      {"As A\u00E9 s", "'As A\u00E9 s' is not a list of cards"},    // split after a good card
      {"\u20ACA", "'\u20ACA' is not a list of cards"},              // 3-byte then letter
      {"\U0001F0A1As", "'\U0001F0A1As' is not a list of cards"},    // 4-byte playing card
      {"\u00E9", "'\u00E9' is not a card"},                         // a whole 2-byte character
      {"\u00E9\u00E9", "'\u00E9' is not a card"},
  };
  for (const ErrorCase& c : cases) {
    const Result<std::vector<Card>> got = parse_cards(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
}

// Bytes that are not UTF-8 at all are refused too, and the quoted text in the
// message is still UTF-8 (each stray byte shown as U+FFFD).
TEST(ParseCards, MalformedUtf8IsRefusedWithAUtf8Message) {
  const ErrorCase cases[] = {
      {"\xFF"
       "A",
       "'\uFFFDA' is not a list of cards"},
      {"As\xC2", "'As\uFFFD' is not a list of cards"},  // truncated sequence, odd length
      {"\xC2"
       "s",
       "'\uFFFDs' is not a list of cards"},
      {"\xC0\xA0", "'\uFFFD\uFFFD' is not a list of cards"},  // overlong space is no white space
      {"\xED\xA0\x80"
       "A",
       "'\uFFFD\uFFFD\uFFFDA' is not a list of cards"},  // surrogate
  };
  for (const ErrorCase& c : cases) {
    const Result<std::vector<Card>> got = parse_cards(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.message);
  }
}

}  // namespace
}  // namespace plo
