#pragma once
// Card codes (4 x rank + suit), card sets and card text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace plo {

using Card = std::uint8_t;     // 0..51: rank 0 (two) .. 12 (ace), suit c d h s
using CardSet = std::uint64_t; // bit c set for card c; bits 52..63 always clear

inline constexpr int kCardCount = 52;
inline constexpr int kPairCount = 1326;

constexpr int rank_of(Card c) { return c >> 2; }
constexpr int suit_of(Card c) { return c & 3; }
constexpr Card make_card(int rank, int suit) { return static_cast<Card>(rank * 4 + suit); }
constexpr CardSet card_bit(Card c) { return CardSet{1} << c; }

// Index of the unordered pair {a, b} (a != b): k(k-1)/2 + l with k > l.
constexpr int pair_index(Card a, Card b) {
  const int k = a > b ? a : b;
  const int l = a > b ? b : a;
  return k * (k - 1) / 2 + l;
}

// Reads one card: exactly two bytes, rank then suit, either case. No message.
std::optional<Card> parse_card(std::string_view text);

// Reads a list of cards such as a board, in the order of the text. Fails with
// "'{}' is not a list of cards", "'{}' is not a card" or "{} appears twice".
Result<std::vector<Card>> parse_cards(std::string_view text);

// "As", "Td", ...
std::string card_text(Card c);

}  // namespace plo
