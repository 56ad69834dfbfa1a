#include "core/solver/abstraction.h"

#include <array>
#include <bit>
#include <cmath>
#include <string_view>
#include <vector>

namespace plo {

namespace {

// Ranks of the A-2-3-4-5 window and of k..k+4 for k = 0..8, as rank bit masks.
constexpr std::uint32_t kWheelWindow = 0x100F;
constexpr std::uint32_t kWindowCount = 10;
constexpr std::uint32_t window_mask(std::uint32_t w) {
  return w == 0 ? kWheelWindow : 0x1Fu << (w - 1);
}

constexpr std::uint32_t rank_bit(Card c) { return 1u << rank_of(c); }

// True when some five-rank window that holds `card`'s rank holds at least
// three distinct ranks of the board and the card.
bool straight_window(std::span<const Card> board, Card card) {
  std::uint32_t ranks = rank_bit(card);
  for (const Card b : board) ranks |= rank_bit(b);
  for (std::uint32_t w = 0; w < kWindowCount; ++w) {
    const std::uint32_t window = window_mask(w);
    if ((window & rank_bit(card)) && std::popcount(ranks & window) >= 3) return true;
  }
  return false;
}

bool pairs_board(std::span<const Card> board, Card card) {
  for (const Card b : board)
    if (rank_of(b) == rank_of(card)) return true;
  return false;
}

// The card itself counts.
int suit_count(std::span<const Card> board, Card card) {
  int n = 1;
  for (const Card b : board) n += suit_of(b) == suit_of(card);
  return n;
}

// Keys stay below this at every level (event at most 30, live numbers at
// most 48), so first-appearance numbering is a plain table lookup.
constexpr std::uint32_t kKeyLimit = 64;

enum class KeyKind : std::uint8_t { zero, small, medium, live };

struct LevelKeys {
  KeyKind turn;
  KeyKind river;
};

// Turn and river keys of each texture level, finest level first.
std::vector<LevelKeys> level_list(Texture texture) {
  constexpr LevelKeys kNone{KeyKind::zero, KeyKind::zero};
  constexpr LevelKeys kSmall{KeyKind::small, KeyKind::small};
  constexpr LevelKeys kMedium{KeyKind::medium, KeyKind::medium};
  constexpr LevelKeys kLarge{KeyKind::live, KeyKind::medium};
  constexpr LevelKeys kPerfect{KeyKind::live, KeyKind::live};
  switch (texture) {
    case Texture::none: return {kNone};
    case Texture::small: return {kSmall};
    case Texture::medium: return {kMedium};
    case Texture::large: return {kLarge, kMedium};
    case Texture::perfect: return {kPerfect, kLarge, kMedium};
  }
  fatal("texture within its five values");
}

std::uint32_t key_of(KeyKind kind, std::span<const Card> board, Card card, bool river,
                     const LiveIndex& live) {
  switch (kind) {
    case KeyKind::zero: return 0;
    case KeyKind::small: return small_key(board, card);
    case KeyKind::medium: return event(board, card, river);
    case KeyKind::live: return live[card];
  }
  fatal("key kind within its four values");
}

// Gives each key an id in order of first appearance.
class FirstSeen {
 public:
  explicit FirstSeen(std::size_t key_count) : ids_(key_count, kUnseen) {}

  std::uint16_t id(std::size_t key) {
    PLO_CHECK(key < ids_.size());
    if (ids_[key] == kUnseen) ids_[key] = static_cast<std::uint16_t>(count_++);
    return ids_[key];
  }
  std::uint64_t count() const { return count_; }

 private:
  static constexpr std::uint16_t kUnseen = 0xFFFF;
  std::vector<std::uint16_t> ids_;
  std::uint64_t count_ = 0;
};

TextureLevel build_level(LevelKeys keys, std::span<const Card> flop, std::span<const Card> live_cards,
                         const LiveIndex& live) {
  TextureLevel level;
  std::array<std::uint32_t, kCardCount> turn_key{};
  FirstSeen turn_ids(kKeyLimit);
  for (const Card t : live_cards) {
    turn_key[t] = key_of(keys.turn, flop, t, false, live);
    PLO_CHECK(turn_key[t] < kKeyLimit);
    level.turn_class[t] = turn_ids.id(turn_key[t]);
  }
  level.turn_classes = turn_ids.count();

  // Pairs are keyed by the turn key itself, so turn cards with equal keys
  // share river classes even where their turn classes differ.
  FirstSeen river_ids(kKeyLimit * kKeyLimit);
  std::array<Card, 4> board{flop[0], flop[1], flop[2], 0};
  for (const Card t : live_cards) {
    board[3] = t;
    for (const Card r : live_cards) {
      if (r == t) continue;
      const std::uint32_t river_key = key_of(keys.river, board, r, true, live);
      PLO_CHECK(river_key < kKeyLimit);
      level.river_class[t * kCardCount + r] = river_ids.id(turn_key[t] * kKeyLimit + river_key);
    }
  }
  level.river_classes = river_ids.count();
  return level;
}

}  // namespace

std::uint32_t small_key(std::span<const Card> board, Card card) {
  PLO_CHECK(card < kCardCount);
  if (pairs_board(board, card)) return 1;
  // Four or five of a suit is not the flush draw this key stands for.
  if (suit_count(board, card) == 3) return 2;
  return straight_window(board, card) ? 3 : 0;
}

std::uint32_t event(std::span<const Card> board, Card card, bool river) {
  PLO_CHECK(card < kCardCount);
  std::uint32_t key = 0;
  if (pairs_board(board, card)) {
    key = 1;
  } else {
    if (straight_window(board, card)) key += 2;
    bool top = true;
    for (const Card b : board) top = top && rank_of(card) > rank_of(b);
    if (top) key += 4;
  }
  switch (suit_count(board, card)) {
    case 1: break;
    // A second card of a suit is a new flush draw on the turn, nothing on the river.
    case 2: key += river ? 0 : 8; break;
    case 3: key += 16; break;
    default: key += 24; break;
  }
  return key;
}

Result<Abstraction> Abstraction::build(const AbstractionConfig& config, std::span<const Card> flop,
                                       const LiveIndex& live, std::array<std::uint64_t, 2>& rows) {
  if (Status st = validate(config); !st) return fail(st.error());
  PLO_CHECK(flop.size() == 3);

  Abstraction a;
  a.config = config;

  const std::uint32_t n = config.buckets;
  a.boundaries.resize(n);
  for (std::uint32_t i = 1; i <= n; ++i) {
    const float q = static_cast<float>(i) / static_cast<float>(n);
    a.boundaries[i - 1] = 1.0f - std::pow(1.0f - q, 1.5f);
  }

  std::vector<Card> live_cards;
  for (int c = 0; c < kCardCount; ++c)
    if (live[c] != kBoardCard) live_cards.push_back(static_cast<Card>(c));
  for (const Card c : flop) PLO_CHECK(c < kCardCount && live[c] == kBoardCard);
  PLO_CHECK(live_cards.size() == kCardCount - 3);

  for (const LevelKeys keys : level_list(config.texture))
    a.levels.push_back(build_level(keys, flop, live_cards, live));

  if (config.turn_exact) {
    TextureLevel& first = a.levels[0];
    for (const Card c : live_cards) first.turn_class[c] = live[c];
    first.turn_classes = live_cards.size();
  }

  for (int p = 0; p < 2; ++p) a.turn_rows[p] = n > 0 && !config.turn_exact ? 3 * std::uint64_t{n} : rows[p];
  a.flop_eval = BoardEval::build(flop);
  if (n > 0) rows = {n, n};
  return a;
}

void fill_shape(const Abstraction& abstraction, GameShape& shape) {
  const std::uint32_t n = abstraction.config.buckets;
  shape.abstracted = true;
  shape.turn_exact = abstraction.config.turn_exact;
  shape.turn_classes.clear();
  shape.river_classes.clear();
  for (const TextureLevel& level : abstraction.levels) {
    shape.turn_classes.push_back(level.turn_classes);
    shape.river_classes.push_back(level.river_classes);
  }
  shape.turn_rows = abstraction.turn_rows;
  for (int p = 0; p < 2; ++p) shape.river_rows[p] = n > 0 ? n : shape.hands[p];
}

}  // namespace plo
