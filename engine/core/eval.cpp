#include "core/eval.h"

#include <algorithm>
#include <bit>

#include "core/fatal.h"

namespace plo {

namespace {

constexpr std::uint32_t kHighCard = 0, kPair = 1, kTwoPair = 2, kTrips = 3, kStraight = 4, kFlush = 5,
                        kFullHouse = 6, kQuads = 7, kStraightFlush = 8;
constexpr std::uint32_t kWheel = 0x100F;  // A 2 3 4 5

constexpr std::uint32_t category(std::uint32_t c) { return c << 20; }

// Rank of the lowest / highest set bit. The guard bits keep the count defined
// (and a single instruction) for an empty mask, which only a caller that broke
// the distinct-cards rule can produce.
constexpr std::uint32_t lowest(std::uint32_t mask) {
  return static_cast<std::uint32_t>(std::countr_zero(mask | 1u << 13));
}
constexpr std::uint32_t highest(std::uint32_t mask) {
  return static_cast<std::uint32_t>(std::bit_width(mask | 1u)) - 1;
}

// Rank counts as four masks: bit r of m<n> is set when rank r occurs at least
// n times. Adding a card promotes its rank one level without a branch,
// which is cheaper than 13 counters and gives the rank mask for free.
struct RankCounts {
  std::uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;

  void add(std::uint32_t rank_bit) {
    m4 |= m3 & rank_bit;
    m3 |= m2 & rank_bit;
    m2 |= m1 & rank_bit;
    m1 |= rank_bit;
  }
};

constexpr std::uint32_t rank_bit(unsigned card) { return 1u << (card >> 2); }

// The five-card value from the rank counts of five distinct cards. The first
// test splits the two big classes (no pair / a pair, about half each); measured
// faster than computing every category and selecting without branches.
inline std::uint32_t value_of(const RankCounts& r, bool flush) {
  if (r.m2 == 0) {
    const bool wheel = r.m1 == kWheel;
    // Fewer than five ranks never pass this shape test.
    if (wheel || (r.m1 >> lowest(r.m1)) == 0x1F) {
      const std::uint32_t top = wheel ? 3 : lowest(r.m1) + 4;
      return category(flush ? kStraightFlush : kStraight) | top;
    }
    return category(flush ? kFlush : kHighCard) | r.m1;
  }
  const std::uint32_t singles = r.m1 & ~r.m2;
  if (r.m3 == 0) {
    if ((r.m2 & (r.m2 - 1)) != 0)
      return category(kTwoPair) | highest(r.m2) << 8 | lowest(r.m2) << 4 | lowest(singles);
    // Three singles: the middle one is the lowest once the lowest is cleared.
    return category(kPair) | lowest(r.m2) << 12 | highest(singles) << 8 | lowest(singles & (singles - 1)) << 4 |
           lowest(singles);
  }
  if (r.m4 != 0) return category(kQuads) | lowest(r.m4) << 4 | lowest(singles);
  // Five cards hold at most one rank three times.
  const std::uint32_t trips = lowest(r.m3);
  const std::uint32_t exact_pairs = r.m2 & ~r.m3;
  if (exact_pairs != 0) return category(kFullHouse) | trips << 4 | lowest(exact_pairs);
  return category(kTrips) | trips << 8 | highest(singles) << 4 | lowest(singles);
}

// Fails for a code of 52 or more among the five low bytes. Adding 76 to a byte
// below 128 sets its top bit exactly when the byte is at least 52 and cannot
// carry into its neighbour; a byte of 128 or more has the top bit already.
constexpr bool codes_valid(std::uint64_t cards) {
  const std::uint64_t x = cards & 0xFF'FFFF'FFFFull;
  return ((x | (x + 0x4C'4C4C'4C4Cull)) & 0x80'8080'8080ull) == 0;
}

// Returns the board's card set; stops on a code above 51 or a repeated card.
CardSet checked_board_mask(std::span<const Card> board) {
  CardSet seen = 0;
  for (const Card c : board) {
    PLO_CHECK(c < kCardCount);
    PLO_CHECK((seen & card_bit(c)) == 0);
    seen |= card_bit(c);
  }
  return seen;
}

constexpr std::uint32_t kNoSuit = 4;       // a triple of mixed suits
constexpr std::uint32_t kMixedPair = 5;    // a pair of two suits; never equals a triple's suit

// Three board cards, counted once per board instead of once per pair.
struct Triple {
  RankCounts counts;
  std::uint32_t suit;  // the common suit, or kNoSuit
};

Triple make_triple(Card a, Card b, Card c) {
  Triple t;
  t.counts.add(rank_bit(a));
  t.counts.add(rank_bit(b));
  t.counts.add(rank_bit(c));
  t.suit = suit_of(a) == suit_of(b) && suit_of(a) == suit_of(c) ? static_cast<std::uint32_t>(suit_of(a)) : kNoSuit;
  return t;
}

// Best value of the pair (k, l) with any of the triples: per triple, two rank
// promotions, one suit compare and the category step.
inline std::uint32_t best_with(Card k, Card l, const Triple* triples, int count) {
  const std::uint32_t k_bit = rank_bit(k), l_bit = rank_bit(l);
  const std::uint32_t pair_suit = suit_of(k) == suit_of(l) ? static_cast<std::uint32_t>(suit_of(k)) : kMixedPair;
  std::uint32_t best = 0;
  for (int t = 0; t < count; ++t) {
    RankCounts r = triples[t].counts;
    r.add(k_bit);
    r.add(l_bit);
    best = std::max(best, value_of(r, triples[t].suit == pair_suit));
  }
  return best;
}

}  // namespace

std::uint32_t eval5(std::uint64_t cards) {
  PLO_CHECK(codes_valid(cards));
  const unsigned c0 = cards & 0xFF, c1 = (cards >> 8) & 0xFF, c2 = (cards >> 16) & 0xFF, c3 = (cards >> 24) & 0xFF,
                 c4 = (cards >> 32) & 0xFF;
  RankCounts r;
  r.add(rank_bit(c0));
  r.add(rank_bit(c1));
  r.add(rank_bit(c2));
  r.add(rank_bit(c3));
  r.add(rank_bit(c4));
  const bool flush = (((c0 ^ c1) | (c0 ^ c2) | (c0 ^ c3) | (c0 ^ c4)) & 3) == 0;
  return value_of(r, flush);
}

BoardEval BoardEval::build(std::span<const Card> board) {
  PLO_CHECK(board.size() >= 3 && board.size() <= 5);
  const CardSet on_board = checked_board_mask(board);

  Triple triples[10];
  int count = 0;
  const std::size_t n = board.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) triples[count++] = make_triple(board[i], board[j], board[k]);

  // Pairs in index order, so the table is written front to back: 1,176 / 4,512
  // / 10,810 evaluations for a flop / turn / river board.
  BoardEval out;
  out.values.assign(kPairCount, 0);
  std::uint32_t* values = out.values.data();
  for (unsigned k = 1; k < kCardCount; ++k) {
    if (on_board & card_bit(static_cast<Card>(k))) continue;
    std::uint32_t* row = values + k * (k - 1) / 2;
    for (unsigned l = 0; l < k; ++l) {
      if (on_board & card_bit(static_cast<Card>(l))) continue;
      row[l] = best_with(static_cast<Card>(k), static_cast<Card>(l), triples, count);
    }
  }
  return out;
}

BoardEval BoardEval::extend(std::span<const Card> longer_board) const {
  PLO_CHECK(longer_board.size() == 4 || longer_board.size() == 5);
  PLO_CHECK(values.size() == kPairCount);
  const CardSet on_board = checked_board_mask(longer_board);

  // Only triples with the new card can beat the copied entries: 3 for a turn
  // card, 6 for a river card.
  const std::size_t last = longer_board.size() - 1;
  const Card fresh = longer_board[last];
  Triple triples[6];
  int count = 0;
  for (std::size_t i = 0; i < last; ++i)
    for (std::size_t j = i + 1; j < last; ++j) triples[count++] = make_triple(longer_board[i], longer_board[j], fresh);

  BoardEval out;
  out.values = values;
  std::uint32_t* out_values = out.values.data();
  for (unsigned k = 1; k < kCardCount; ++k) {
    std::uint32_t* row = out_values + k * (k - 1) / 2;
    if (on_board & card_bit(static_cast<Card>(k))) {
      std::fill(row, row + k, 0u);
      continue;
    }
    for (unsigned l = 0; l < k; ++l) {
      if (on_board & card_bit(static_cast<Card>(l))) {
        row[l] = 0;
        continue;
      }
      row[l] = std::max(row[l], best_with(static_cast<Card>(k), static_cast<Card>(l), triples, count));
    }
  }
  return out;
}

}  // namespace plo
