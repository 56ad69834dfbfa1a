#pragma once
// Postflop hand abstraction of the preflop solvers: how a sampled board is
// grouped by texture on each street and every hand bucketed on it, plus the
// per-runout buckets of the three-way solver. Everything is a pure function
// of the board (the sampling streams are seeded from its card set).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/json.h"
#include "core/result.h"

namespace plo::preflop {

struct FlopTable;

// Orders are fixed: bucket tables are indexed by them.
enum class FlopTexture : std::uint8_t { kSmall = 0, kPerfect = 1 };
enum class TurnTexture : std::uint8_t { kNone = 0, kSmall = 1, kMedium = 2, kLarge = 3 };
enum class RiverTexture : std::uint8_t { kNone = 0, kSmall = 1, kLarge = 2 };

struct Grades {
  FlopTexture flop = FlopTexture::kSmall;
  TurnTexture turn = TurnTexture::kNone;
  RiverTexture river = RiverTexture::kNone;
  std::uint8_t strength = 0;        // levels on the flop and turn
  std::uint8_t river_strength = 0;  // levels on the river
  bool operator==(const Grades&) const = default;
};

struct Grain {
  enum class Kind : std::uint8_t { kCoarse, kFine, kEquity, kGraded };
  Kind kind = Kind::kFine;
  Grades grades;  // graded only
  bool operator==(const Grain& o) const { return kind == o.kind && (kind != Kind::kGraded || grades == o.grades); }
};

Status read(const json::Value& v, Grain& out);
Status read(const json::Value& v, Grades& out);
void write_json(json::Writer& w, const Grain& grain);

// Graded levels must be 1..28 (flop, turn) and 1..128 (river): 0 leaves a
// street without buckets and more would wrap the one-byte bucket.
Status check_grain(const Grain& grain);

struct GrainCounts {
  std::array<std::uint32_t, 3> groups;  // flop, turn, river
  std::array<std::uint32_t, 3> rows;    // buckets per group
  std::array<std::uint32_t, 3> levels;  // strength levels given to `cuts`
};
GrainCounts grain_counts(const Grain& grain);

// ---- Building blocks --------------------------------------------------------

// One SplitMix64 output as a card (mod 52).
Card draw_card(std::uint64_t& state);

// For each hole rank h, the hole ranks e != h that with three board cards of
// `board_ranks` fill a straight window.
using StraightTable = std::array<std::uint16_t, 13>;
StraightTable straight_pairs(std::uint16_t board_ranks);

struct StraightDraws {
  std::vector<StraightTable> next_tables;  // one per rank off the board, ascending
  StraightTable current_table{};

  static StraightDraws build(std::uint16_t board_ranks);
  // 0 made straight or no draw, 1 one or two completing ranks, 2 three or more.
  int of(std::uint16_t hand_ranks) const;
};

// levels - 1 cut points on a quadratic scale of quantiles of ascending samples.
std::vector<std::uint32_t> cuts(std::span<const std::uint32_t> sorted, std::uint32_t levels);

std::uint32_t flop_texture(std::span<const Card> flop);   // 0..11
std::uint32_t river_shape(std::span<const Card> board);   // 0..7
// Per suit: the highest card of the suit off the first `length` cards when
// they hold at least `minimum` of it, else 0xFF.
std::array<std::uint8_t, 4> best_out(std::span<const Card> board, int length, int minimum);
// Kind of card x against the earlier cards: 1 pairs, 2 third of a suit,
// 3 new straight window, 4 overcard (only when `overcard`), 0 otherwise.
std::uint32_t card_kind(Card x, std::span<const Card> earlier, bool overcard);

// Class (0..1754) of every flop, indexed by triple_index of its sorted cards.
const std::vector<std::uint16_t>& flop_classes();

// ---- Board data -----------------------------------------------------------------

struct Runout {
  std::vector<std::uint32_t> values;     // pair values of the five-card runout board
  std::vector<std::uint32_t> strengths;  // 1,024 sampled hands, ascending
  CardSet drawn = 0;                     // the drawn cards only
};

struct HandBuckets {
  std::uint32_t strength = 0;  // on the river board
  std::uint8_t flop = 0, turn = 0, river = 0;
};

struct BoardData {
  std::array<std::vector<std::uint32_t>, 3> values;
  std::array<std::vector<std::uint32_t>, 3> cut_points;
  std::array<StraightDraws, 2> draws;
  std::array<std::vector<Runout>, 2> runout_boards;
  std::array<std::vector<float>, 2> means;
  std::array<std::vector<float>, 2> spreads;
  std::uint64_t flop_group = 0, turn_group = 0, river_group = 0;
  CardSet mask = 0;
  std::array<std::array<std::uint8_t, 4>, 2> suits{};
  std::array<std::array<std::uint8_t, 4>, 2> outs{};
  std::shared_ptr<const FlopTable> flop_table;
  std::array<std::uint8_t, 4> river_outs{};
  Grain grain;
  std::array<Card, 5> board{};

  static BoardData build(const std::array<Card, 5>& board, const Grain& grain,
                         std::shared_ptr<const FlopTable> flop_table);
  HandBuckets hand(const Card* hand) const;
  // The hand's strength on the whole board alone (`hand(h).strength`), for
  // games without postflop decisions, which need no buckets.
  std::uint32_t river_strength(const Card* hand) const;

  // Four ascending cards off `dead`, drawn from the stream.
  static std::array<Card, 4> random_hand(CardSet dead, std::uint64_t& state);
  // Mean and spread of the hand's strength percentile over the runouts that
  // miss it; (0.5, 0) when none does.
  static std::pair<float, float> expected(std::span<const Runout> runouts, const Card* hand);
};

// ---- Runout buckets of the three-way solver ------------------------------------

struct StreetBuckets {
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> cut_points;
  StraightDraws draws;
  std::array<std::uint8_t, 4> suits{};
  std::array<std::uint8_t, 4> outs{};
  bool river = false;

  // board: flop + turn (4 cards) or flop + turn + river (5).
  static StreetBuckets build(std::span<const Card> board, std::uint32_t levels);
  std::pair<std::uint8_t, std::uint32_t> of(const Card* hand) const;  // (bucket, strength)
};

std::uint32_t runout_class(std::span<const Card> five);  // 0..199

}  // namespace plo::preflop
