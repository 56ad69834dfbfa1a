#include "core/cards.h"

#include "core/fatal.h"
#include "core/utf8.h"

namespace plo {

namespace {

constexpr std::string_view kRankLetters = "23456789TJQKA";
constexpr std::string_view kSuitLetters = "cdhs";

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = decode_utf8(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace

std::optional<Card> parse_card(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  char rank_letter = text[0];
  if (rank_letter >= 'a' && rank_letter <= 'z') rank_letter = static_cast<char>(rank_letter - 'a' + 'A');
  char suit_letter = text[1];
  if (suit_letter >= 'A' && suit_letter <= 'Z') suit_letter = static_cast<char>(suit_letter - 'A' + 'a');
  const std::size_t rank = kRankLetters.find(rank_letter);
  const std::size_t suit = kSuitLetters.find(suit_letter);
  if (rank == std::string_view::npos || suit == std::string_view::npos) return std::nullopt;
  return make_card(static_cast<int>(rank), static_cast<int>(suit));
}

Result<std::vector<Card>> parse_cards(std::string_view text) {
  // Bytes that are not a well-formed UTF-8 character are kept one by one, so
  // a stray byte can neither hide nor swallow a white-space character.
  std::string compact;
  compact.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = decode_utf8(text, pos);
    const std::size_t length = ch.length == 0 ? 1 : ch.length;
    if (ch.length == 0 || !is_unicode_space(ch.code_point)) compact.append(text.substr(pos, length));
    pos += length;
  }
  if (compact.size() % 2 != 0) return fail("'" + quotable(text) + "' is not a list of cards");

  std::vector<Card> cards;
  cards.reserve(compact.size() / 2);
  CardSet seen = 0;
  for (std::size_t pos = 0; pos < compact.size(); pos += 2) {
    const std::string_view piece = std::string_view(compact).substr(pos, 2);
    const std::optional<Card> card = parse_card(piece);
    if (!card) {
      // A piece that cuts a multi-byte character in two cannot be shown on its
      // own; the whole text is the only honest thing to quote.
      if (!is_valid_utf8(piece)) return fail("'" + quotable(text) + "' is not a list of cards");
      return fail("'" + std::string(piece) + "' is not a card");
    }
    if (seen & card_bit(*card)) return fail(std::string(piece) + " appears twice");
    seen |= card_bit(*card);
    cards.push_back(*card);
  }
  return cards;
}

std::string card_text(Card c) {
  PLO_CHECK(c < kCardCount);
  return {kRankLetters[static_cast<std::size_t>(rank_of(c))], kSuitLetters[static_cast<std::size_t>(suit_of(c))]};
}

}  // namespace plo
