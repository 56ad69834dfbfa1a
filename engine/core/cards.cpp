#include "core/cards.h"

#include "core/fatal.h"

namespace plo {

namespace {

constexpr std::string_view kRankLetters = "23456789TJQKA";
constexpr std::string_view kSuitLetters = "cdhs";

struct Utf8Char {
  std::size_t length;  // 0: no well-formed character starts here
  char32_t code_point;
};

// The well-formed UTF-8 character that starts at `pos`, or length 0 for a
// stray continuation byte, an overlong form, a surrogate, a truncated
// sequence or a value above U+10FFFF.
Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(pos);
  if (lead < 0x80) return {1, lead};
  std::size_t length;
  char32_t cp;
  char32_t min_cp;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min_cp = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min_cp = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min_cp = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() - pos < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {length, cp};
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = decode_utf8(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// Messages travel to the page as UTF-8, so text quoted in them must be UTF-8
// even when the caller handed us arbitrary bytes: each byte that starts no
// well-formed sequence is shown as U+FFFD.
std::string quotable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = decode_utf8(text, pos).length;
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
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
    if (ch.length == 0 || !is_white_space(ch.code_point)) compact.append(text.substr(pos, length));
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
