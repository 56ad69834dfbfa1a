#pragma once
// Strategies from store rows: regret matching, normalised strategy sums and
// the overlays of locked and pinned hands. Rows are action-major: entry
// a x rows + r is action a of row (hand or bucket) r.

#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/solver/abstraction.h"
#include "core/solver/store.h"

namespace plo {

// The `_into` forms write the first actions x rows entries of `out`, which
// must not overlap the input (`expand_into` resizes it); the others return a
// new vector. The walks use the first so that their buffers are reused;
// `parallel` shares the rows out over the pool (the same results either way).

// Positive regrets normalised per row; a row without any gets 1 / actions.
std::vector<float> regret_match(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows);
void regret_match_into(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows,
                       std::span<float> out, bool parallel = false);

// Strategy sums normalised per row; a row whose sum is not above 0 gets 1 / actions.
std::vector<float> normalize(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows);
void normalize_into(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows, std::span<float> out,
                    bool parallel = false);

// Bucket rows spread to hands: hands with bucket kNoBucket keep 0.
void expand_into(std::span<const float> strategy, std::uint64_t actions, std::uint64_t buckets,
                 std::span<const std::uint32_t> bucket_of_hand, std::vector<float>& out);

// Regret matching of one block, decoding packed regrets.
void current_strategy_into(const Store& store, std::uint64_t block, std::span<float> out, bool parallel = false);

// Normalised strategy sums of one block, decoding packed sums.
void block_sums_normalized_into(const Store& store, std::uint64_t block, std::span<float> out,
                                bool parallel = false);

// Locked rows of `block` take their normalised strategy sums.
void overlay_pins(const Store& store, std::uint64_t block, std::span<float> strategy);

// Hands pinned on the board `board_key` take their pinned rows.
void overlay_board_pins(const Store& store, CardSet board_key, std::span<float> strategy);

// The pin record of a board, or null.
const BoardPins* find_pins(const Store& store, CardSet board_key);

}  // namespace plo
