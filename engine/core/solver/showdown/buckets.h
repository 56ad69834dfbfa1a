#pragma once
// Hand buckets of abstracted flop games: which strategy row every hand uses
// on a dealt turn (strength over all rivers, split in thirds by how much it
// swings) and on a dealt river (strength on the complete board), and the
// showdown table of a dealt turn and river.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/hand_index.h"
#include "core/range.h"
#include "core/solver/abstraction.h"
#include "core/solver/progress.h"
#include "core/solver/showdown/showdown.h"

namespace plo {

// One dealt turn and river.
struct RiverData {
  ShowdownTable table;  // of flop + turn + river
  HandBuckets buckets;  // river buckets
};

// What the bucket builders read of an abstracted flop game. Everything is
// borrowed and must outlive the call (and, for turn_buckets, the game).
struct BucketSource {
  const Abstraction& abstraction;
  std::span<const Card> flop;  // three cards
  const std::array<Range, 2>& ranges;
  const std::array<HandIndex, 2>& hand_index;
  const std::array<std::vector<std::uint32_t>, 2>& same_hand;
};

// The number of boundaries strictly below `value`, at most N - 1; a value
// equal to boundary k falls into bucket k. `boundaries` must not be empty.
std::uint32_t strength_bucket(std::span<const float> boundaries, float value);

// The river tables a turn's bucket build makes: every card off the flop and
// the turn.
inline constexpr std::uint64_t kTurnBucketRivers = kCardCount - 4;

// A build's work, counted as it goes: `per_river` units added to `progress`
// after each river table, and the sum of them in `added`, written by the
// building thread (nothing when the buckets were built before).
struct BuildCount {
  IterationProgress* progress = nullptr;
  std::uint64_t per_river = 0;
  std::uint64_t added = 0;
};

// The turn buckets of `turn` from the abstraction's once-only cell, built on
// first use (then shared by every caller for the life of the abstraction).
const HandBuckets& turn_buckets(const BucketSource& source, Card turn, BuildCount* count = nullptr);

// Builds the turn buckets of `turn` without touching its cell: 48 river
// tables and 96 single-lane passes, sequentially on the calling thread.
HandBuckets build_turn_buckets(const BucketSource& source, Card turn, BuildCount* count = nullptr);

// The showdown table of flop + turn + river. Fills the turn's four-card
// evaluation cell on first use.
ShowdownTable river_table(const BucketSource& source, Card turn, Card river, bool keep_keys);

// The table of flop + turn + river and the river buckets on it.
RiverData river_data(const BucketSource& source, Card turn, Card river, bool keep_keys);

}  // namespace plo
