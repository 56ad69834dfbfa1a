#pragma once
// Heads-up turn saves of MonkerSolver: reading the save's entries into a
// `Save`, the spot that rebuilds it, pairing its betting tree with a game's,
// and the import that answers the spot and a compact snapshot of the game.
//
// The save comes from a Java program: its numbers are big-endian, amounts are
// thousandths of a chip. Every count read from it is checked against the
// bytes that hold it, and every byte decoded or kept is counted against the
// caller's memory budget, so a hostile file is refused before it costs more
// than the budget.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/formats/monker/zip.h"
#include "core/range.h"
#include "core/result.h"
#include "core/solver/reports/view.h"
#include "core/spot_config.h"

namespace plo {
struct Game;
}

namespace plo::monker {

inline constexpr const char* kMismatch =
    "This save's betting tree cannot be rebuilt here: it differs from street to street or node to node in a way "
    "Quorvanta's sizes cannot follow.";

// The ten entries a save is read from; nothing else of the archive is decoded.
inline constexpr std::array<std::string_view, 10> kSaveEntries = {
    "tree", "game", "board", "storedstrategy2", "storedstrategy3", "rng0", "rng1", "evs", "eviters", "iterations"};

// Hands of a save: four-card hands over the save's own card numbering.
inline constexpr std::uint32_t kSaveHands = 270725;
inline constexpr std::uint64_t kRangeBytes = std::uint64_t{kSaveHands} * 8;

enum class MoveKind : std::uint16_t { fold = 0, call = 1, allin = 2, sized = 3 };

struct Move {
  MoveKind kind = MoveKind::fold;
  std::uint16_t size = 0;  // per cent of the pot; sized moves only
};

struct MoveChild;
// A node of the save's betting tree; a node without children is a leaf.
struct MoveNode {
  std::vector<MoveChild> children;  // in file order
};
struct MoveChild {
  Move move;
  MoveNode node;
};

// Four card codes in the save's order (not sorted).
using SaveHand = std::array<Card, 4>;

// What a save holds, players numbered as in the game (0 acts first).
struct Save {
  std::vector<Card> board;
  std::array<std::vector<SaveHand>, 2> hands;
  std::array<std::vector<double>, 2> weights;
  MoveNode tree;
  // The decoded strategy streams; the arrays below are views into them (no
  // view for a null), so each stream is held once.
  Bytes turn_stream, river_stream;
  std::vector<std::optional<ByteView>> turn_arrays, river_arrays;
  double pot = 0;
  double stack = 0;
  std::array<double, 2> evs{};
  std::int64_t iterations = 0;
};

// The whole save, step by step; the first failure is the answer. The
// strategy streams may decode to at most `budget_bytes` together, and the
// betting tree may hold at most that many bytes of nodes.
Result<Save> read_save(const EntryMap& map, std::uint64_t budget_bytes);

// The card codes of the serialised two-letter strings of a "board" entry.
Result<std::vector<Card>> read_board(ByteView bytes);
// One node of the move tree at `pos` and everything below it. Every child
// read spends sizeof(MoveChild) of `allowance`; none left is the
// budget sentence.
Result<MoveNode> read_moves(ByteView tree, std::uint64_t& pos, std::uint32_t depth, std::uint64_t& allowance,
                            std::uint64_t budget_bytes);
// The arrays of a strategy entry as views into `stream`, which receives
// the decoded bytes (at most `budget_bytes`).
Result<std::vector<std::optional<ByteView>>> read_arrays(ByteView entry_bytes, Bytes& stream,
                                                         std::uint64_t budget_bytes);
// The save's 270,725 hands in its own order.
std::vector<SaveHand> all_hands();
// The last `n` bytes of an entry.
Result<ByteView> last(ByteView bytes, std::uint64_t n);

// Save card k as our card code.
constexpr Card save_card(int k) { return make_card(k % 13, 3 - k / 13); }

// Bet and raise sizes of a subtree, [player][street].
using SizeSets = std::array<std::array<std::set<std::uint16_t>, 3>, 2>;
// Fails with the mismatch sentence when a size follows the river.
Status collect_sizes(const MoveNode& node, int player, int street, bool facing, SizeSets& bets, SizeSets& raises);

// A weight x 100 with at least four decimals, more when the text would
// not read back to the same per-cent weight.
std::string weight_text(double weight);

// The spot that rebuilds the save, with `budget_mb` as its memory budget.
Result<SpotConfig> spot_of(const Save& save, double budget_mb);

// ---- The save in a game ----

// One game decision paired with a save decision.
struct Decision {
  std::vector<PathStep> path;         // the river marker is a card step of kRiverMarker
  std::vector<std::uint64_t> actions;  // game action per strategy column
  std::uint64_t array_index = 0;
  std::uint8_t player = 0;
  bool river = false;
};
inline constexpr std::uint32_t kRiverMarker = 0xFFFFFFFFu;

// Sort key of a game action: check or call, fold, then bets and raises from
// the largest amount down.
std::pair<int, std::int64_t> monker_order(const Action& action);

Status match_tree(const Game& game, std::uint32_t node, const MoveNode& save, bool river,
                  std::vector<PathStep>& path, std::uint64_t& counter, std::vector<Decision>& out);

// River rows of one player: the row of each save hand under each live river
// card (none for a hand holding the card), numbered by first appearance.
struct RiverRows {
  std::vector<Card> cards;                  // live river cards in the save's order
  std::vector<std::uint32_t> river_class;   // per live card
  std::vector<std::uint32_t> hand_class;    // per save hand
  std::uint32_t hand_classes = 0;
  std::vector<std::uint32_t> table;         // river class x hand_classes -> row
  std::uint32_t count = 0;                  // rows numbered

  static RiverRows build(std::span<const Card> board, std::span<const SaveHand> hands);
  // Row of hand i under live card number c, or kNoRow.
  std::uint32_t row(std::size_t c, std::size_t i) const { return table[river_class[c] * hand_classes + hand_class[i]]; }
};
inline constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

// The import: archive, save, spot, game, strategies, values; the answer is
// the JSON length (u32), the JSON {"config","iterations"} and the game's
// compact snapshot. `memory_limit_bytes` is what the machine can give (0 =
// unknown).
Result<Bytes> open(ByteView file, double budget_mb, std::uint64_t memory_limit_bytes);

}  // namespace plo::monker
