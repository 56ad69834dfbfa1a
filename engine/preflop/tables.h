#pragma once
// The flop table file: per canonical flop, every four-card hand's expected
// strength percentile over the turn and river and its spread, precomputed
// outside the solver ("QVFLOP01", u32 n, n flops of three bytes, then 211,876
// entries of two u16 per flop, little-endian).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/cards.h"
#include "core/result.h"
#include "preflop/classes.h"

namespace plo::preflop {

inline constexpr std::uint32_t kFlopHands = 211876;        // C(49, 4)
inline constexpr std::uint64_t kFlopEntryBytes = 847504;  // 4 per hand
inline constexpr std::uint32_t kFlopClassCount = 1755;
inline constexpr char kFlopMagic[8] = {'Q', 'V', 'F', 'L', 'O', 'P', '0', '1'};

using Flop = std::array<Card, 3>;
using FlopEntry = std::array<std::uint16_t, 2>;

// The smallest ascending image of the flop under the suit permutations
// (smallest card first) and the earliest permutation (in the order of
// `suit_permutations`) that reaches it.
std::pair<Flop, int> canonical_flop(const Card* flop);

// Place of a hand off the flop among the 211,876 hands of the 49 other cards:
// colex over reduced codes (a card minus the flop cards below it).
std::uint32_t flop_hand_position(const Flop& flop, const Card* hand);

struct FlopTable {
  std::vector<Flop> flops;                                    // file order
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lookup;  // (key, flop number), ascending
  std::vector<FlopEntry> entries;                              // n x 211,876

  // Reads the whole file. Errors: the system's text for a file that cannot be
  // opened, "not a Quorvanta flop table", "failed to fill whole buffer" (also
  // for a count larger than the file could hold, before anything is allocated).
  static Result<FlopTable> load(const std::string& path);
  // The file's header and flop list only, with every check `load` makes and
  // its sentences: `flops` and `lookup` as `load` gives them, no entries.
  // What a spot's check reads of its table before committing the memory.
  static Result<FlopTable> load_index(const std::string& path);
  // Same reading from bytes in memory.
  static Result<FlopTable> parse(std::span<const std::uint8_t> bytes);
  // The size of the file a load of `path` would read (links followed, as the
  // load follows them), without opening it; none when no regular file is there.
  static std::optional<std::uint64_t> file_bytes(const std::string& path);

  // True when every one of the 1,755 flop classes is present; lookups of a
  // missing class stop the program, so users of a table check this first.
  bool complete() const;
  bool has(const Card* flop) const;

  // (mean percentile, spread) of a hand off the flop, cards in any order.
  std::pair<float, float> get(const Card* flop, const Card* hand) const;
};

// The 1,755 canonical flops in ascending key order.
const std::vector<Flop>& canonical_flops();

// ---- Producing a table ----------------------------------------------------------

// Entries of one canonical flop: for each hand, over the 990 turn-river
// runouts that miss it, x = midrank of its river strength among the 178,365
// hands off the five cards / 178,365; first = round(65,535 mean), second =
// round(2 x 65,535 x spread). Runs its runouts on the pool; the sums are
// integers, so the result is the same at any thread count.
std::vector<FlopEntry> flop_entries(const Flop& flop);

// Writes a table of the given flops (canonicalised, duplicates dropped) to
// `path` via a temporary file in the same folder, fsync and rename.
Status write_flop_table(const std::string& path, std::span<const Flop> flops,
                        void (*progress)(std::size_t done, std::size_t total) = nullptr);

}  // namespace plo::preflop
