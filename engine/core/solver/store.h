#pragma once
// The decision store: cumulative regrets and strategy sums of the acting
// player at one decision node, for every block (runout or board class),
// action and row (hand or hand bucket).
//
// Entry layout, in both forms: block b, action a, row r sits at
// b x block_len + a x rows + r. A pass over a decision touches one block, and
// within it one action row after another, so everything it reads or writes
// is contiguous.
//
// A store is either 32-bit (`regrets`, `sums`) or packed (`packed`: 16-bit
// codes with two scales per (block, action) row, about half the memory). The
// form only ever changes from packed to 32-bit (`widen`).
//
// Threads: exact stores are written in place without locks; the walk gives
// each block to one task at a time. Blocks of bucketed stores are shared by
// sampled deals and are only read or written under the game's block lock,
// with `visits` changed by atomic adds (`add_visit`).
//
// Allocation: `Store::create` and `Store::widen` report an allocation failure
// as a sentence and leave nothing half built. The other members never
// allocate store memory; the row accessors allocate nothing at all.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"
#include "core/solver/packed.h"

namespace plo {

namespace snapshot {
class Reader;
struct StorePlan;
}  // namespace snapshot

// Pinned strategy rows of a bucketed store on one board.
struct BoardPins {
  std::uint64_t key = 0;             // card set of the whole board
  std::vector<std::uint8_t> flags;   // per hand of the acting player; 1 = pinned
  std::vector<float> rows;           // actions x hands, action-major
};

// Range-level steering of a decision. Every array holds blocks x actions
// entries, block-major.
struct Aim {
  std::vector<float> targets;            // a block whose first target is NaN is not steered
  std::vector<float> offsets;            // always within -8 and 8
  std::vector<float> measured;           // range frequencies of the last pass
  std::optional<std::vector<float>> base;  // frequencies a profile started from

  // An aim read back from a saved solve: takes the targets and the base,
  // copies the two slices.
  static Aim restore(std::vector<float> targets, std::optional<std::vector<float>> base,
                     std::span<const float> offsets, std::span<const float> measured);
};

// Texture levels of an abstraction: at most large, medium and one finer.
inline constexpr std::size_t kMaxTextureLevels = 3;

// What decides the shape of every store of a game: its start street, live
// cards and hand counts, and for an abstracted (flop) game the class counts
// of its texture levels and the abstraction's row counts. The Game fills it
// from the tree, the ranges and the abstraction before anything is allocated.
struct GameShape {
  std::uint8_t start_street = 0;        // 0 flop, 1 turn, 2 river
  std::uint64_t live_count = 0;         // cards off the board
  std::array<std::uint64_t, 2> hands{};  // hand count per player
  bool abstracted = false;
  // Abstracted games only.
  bool turn_exact = false;
  // Per texture level, finest first (1 to 3 levels). With turn_exact the
  // first level's turn count is already the live card count.
  std::vector<std::uint64_t> turn_classes;
  std::vector<std::uint64_t> river_classes;
  std::array<std::uint64_t, 2> turn_rows{};   // 3 x buckets, or the hand count
  std::array<std::uint64_t, 2> river_rows{};  // buckets, or the hand count
  // The most hands of both players that a dealt turn and river leave (the
  // rows of a river table); 0 when not counted, which counts every hand.
  std::uint64_t river_table_hands = 0;
};

// Block counts of one decision's store chain, first (finest) level first.
struct ChainBlocks {
  std::array<std::uint64_t, kMaxTextureLevels> blocks{};
  std::uint32_t levels = 0;

  // Sum over the chain, saturating.
  std::uint64_t total() const;
};

// Saturating unsigned arithmetic of the memory estimate.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a + b < a ? ~std::uint64_t{0} : a + b;
}
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return (a != 0 && b > ~std::uint64_t{0} / a) ? ~std::uint64_t{0} : a * b;
}

// Shape rules for a decision on `street` (absolute: 0 flop, 1 turn, 2 river;
// at or after the game's start street). Pure: nothing is allocated.
ChainBlocks street_blocks(const GameShape& shape, std::uint8_t street);
std::uint64_t street_rows(const GameShape& shape, std::uint8_t street, std::uint8_t player);
// Packed: an exact game not starting on the river, or an abstracted turn
// decision with turn_exact.
bool street_packed(const GameShape& shape, std::uint8_t street);

// Bytes of the store chain of one decision, saturating at 2^64 - 1:
// E = B x A x R with B the chain's summed blocks; packed E x 4 + B x A x 8,
// else E x 8. The Game adds the statistics of abstracted flop decisions
// (A x hands x 4 + H x 16) itself; they are not store memory.
std::uint64_t store_bytes(const GameShape& shape, std::uint8_t street, std::uint8_t player,
                          std::uint64_t actions);

// One store of a chain, before allocation.
struct StoreLayout {
  std::uint64_t blocks = 0;
  std::uint64_t actions = 0;
  std::uint64_t rows = 0;
  bool packed = false;
  bool bucketed = false;
  bool squared = false;
  std::uint64_t level = 0;
};

// One level of one decision.
struct Store {
  std::vector<float> regrets;  // empty while packed
  std::vector<float> sums;     // empty while packed
  // Bucketed stores: one counter per block, changed only through add_visit.
  std::vector<std::uint32_t> visits;
  // blocks x rows bytes, 1 = the row's hand is locked; empty when none is.
  std::vector<std::uint8_t> row_locks;
  std::uint64_t locked_rows = 0;  // 0 means row_locks is not consulted
  std::vector<BoardPins> pins;
  std::optional<packed::Arrays> packed;
  std::uint64_t blocks = 0;
  std::uint64_t block_len = 0;  // actions x rows
  std::uint64_t actions = 0;
  std::uint64_t rows = 0;
  std::unique_ptr<Store> next;  // next (coarser) texture level
  std::uint64_t level = 0;      // position in the chain
  std::optional<Aim> aim;
  bool bucketed = false;  // turn or river decision of an abstracted game
  bool squared = false;   // bucketed, one texture level, turn_exact off
  bool locked = false;    // the whole decision plays its strategy sums

  // The zero-filled store chain of a decision of `actions` actions on
  // `street` for `player`: one store per texture level where the chain has
  // several, `next` linking them in level order. Fails only when the memory
  // cannot be had.
  static Result<Store> create(const GameShape& shape, std::uint8_t street, std::uint8_t player,
                              std::uint64_t actions);
  // A single zero-filled store.
  static Result<Store> create(const StoreLayout& layout);

  bool is_packed() const { return packed.has_value(); }
  std::uint64_t entries() const { return blocks * block_len; }
  std::uint64_t row_start(std::uint64_t block, std::uint64_t action) const {
    return block * block_len + action * rows;
  }
  std::size_t regret_scale_index(std::uint64_t block, std::uint64_t action) const {
    return 2 * block * actions + action;
  }
  std::size_t sum_scale_index(std::uint64_t block, std::uint64_t action) const {
    return (2 * block + 1) * actions + action;
  }

  // 32-bit form, in place: one action row of a block, or a whole block.
  std::span<float> regret_row(std::uint64_t block, std::uint64_t action);
  std::span<float> sum_row(std::uint64_t block, std::uint64_t action);
  std::span<const float> regret_row(std::uint64_t block, std::uint64_t action) const;
  std::span<const float> sum_row(std::uint64_t block, std::uint64_t action) const;
  std::span<float> block_regrets(std::uint64_t block);

  // Packed form, in place: the codes of one action row and its two scales.
  std::span<std::int16_t> regret_codes(std::uint64_t block, std::uint64_t action);
  std::span<std::uint16_t> sum_codes(std::uint64_t block, std::uint64_t action);
  float& regret_scale(std::uint64_t block, std::uint64_t action);
  float& sum_scale(std::uint64_t block, std::uint64_t action);

  // Either form. Reads decode packed codes; writes re-encode the row with
  // pack_signed / pack_unsigned and replace its scale. Row spans hold `rows`
  // values, block spans `block_len`.
  void read_regrets(std::uint64_t block, std::uint64_t action, std::span<float> out) const;
  void read_sums(std::uint64_t block, std::uint64_t action, std::span<float> out) const;
  void write_regrets(std::uint64_t block, std::uint64_t action, std::span<const float> values);
  void write_sums(std::uint64_t block, std::uint64_t action, std::span<const float> values);
  void read_block_regrets(std::uint64_t block, std::span<float> out) const;
  void read_block_sums(std::uint64_t block, std::span<float> out) const;

  // Replaces one block's regrets and sums (each block_len values).
  void set_block(std::uint64_t block, std::span<const float> regrets_in,
                 std::span<const float> sums_in);

  // Turns a packed store into the 32-bit form with the decoded values; a
  // 32-bit store is left alone. On allocation failure the store stays packed
  // and unchanged. Only this store, not the rest of its chain.
  Status widen();

  // Board pins of bucketed stores. `pin_on_board` pins hand list[i] to the
  // i-th run of `actions` values of `rows` on the board `key` (card set),
  // adding that board's record (`hands` flags) when missing.
  void pin_on_board(std::uint64_t key, std::uint64_t hands, std::span<const std::uint64_t> list,
                    std::span<const float> rows);
  // Unpins the listed hands (every hand without a list) on the board `key`,
  // then drops every record left without a pinned hand.
  void unpin_on_board(std::uint64_t key, std::optional<std::span<const std::uint32_t>> list);

  // Saved solves (snapshot.cpp). `save` appends this store and the rest of
  // its chain. `load` checks this store's part of a snapshot and the rest of
  // its chain, `hands` being the acting player's hand count; it changes
  // nothing and appends what the applying pass needs to `plans`.
  void save(bool compact, std::vector<std::uint8_t>& out) const;
  Status load(bool compact, std::uint32_t version, snapshot::Reader& reader, std::uint64_t hands,
              std::vector<snapshot::StorePlan>& plans);

  // Visit counters of bucketed stores, read and changed atomically.
  std::uint32_t visit_count(std::uint64_t block) const;
  // Adds one visit; returns the count before.
  std::uint32_t add_visit(std::uint64_t block);
};

}  // namespace plo
