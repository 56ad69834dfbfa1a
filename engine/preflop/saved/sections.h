#pragma once
// The sections every saved solve shares: marks, the two tables, the value
// pairs and the action-value codes, with their writers and readers, and the
// probe that tells a multi-player preflop file from a heads-up one.
//
// Readers check every count from the file against the bytes the file still
// holds before they allocate for it, so a damaged count ends in
// "failed to fill whole buffer", never in a huge allocation.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "preflop/sampled/value_store.h"
#include "preflop/saved/file_io.h"
#include "preflop/shared.h"

namespace plo::preflop::saved {

inline constexpr const char* kInvalid =
    "The saved solve does not fit its own settings; it may be from another version of Quorvanta.";
// The refusal of a file whose settings do not fit its contents.
Failure invalid();

// The refusal of a file whose contents cannot be what any solver wrote.
inline constexpr const char* kDamaged = "The saved solve is damaged.";

// A mark as the heads-up solver keeps it (f32 probabilities) and as the
// multi-player solver keeps it (16-bit shares, s standing for s / 65535).
struct Mark {
  std::uint32_t iteration = 0;
  std::vector<std::vector<float>> rows;
  bool operator==(const Mark&) const = default;
};
struct ShareMark {
  std::uint32_t iteration = 0;
  std::vector<std::vector<std::uint16_t>> rows;
  bool operator==(const ShareMark&) const = default;
};

// s / 65535 in f32.
float share_to_f32(std::uint16_t s);
// round(v x 65535) in f32, halves away from zero, clamped to 0..65535; NaN 0.
std::uint16_t f32_to_share(float v);

Status write_marks(Writer& w, const std::vector<Mark>& marks);
Status write_marks(Writer& w, const std::vector<ShareMark>& marks);
// Appends the file's marks to `marks`.
Status read_marks(Reader& r, std::vector<Mark>& marks);
Status read_marks(Reader& r, std::vector<ShareMark>& marks);
// Passes over a marks section without keeping it.
Status skip_marks(Reader& r);

// Whether every mark has exactly the rows the solver takes: one per
// decision, `rows[d]` values long. The walks index a mark by decision and
// action, so any other shape read from a file must never reach them.
template <class M>
bool marks_fit(const std::vector<M>& marks, const std::vector<std::uint64_t>& rows) {
  for (const M& m : marks) {
    if (m.rows.size() != rows.size()) return false;
    for (std::size_t d = 0; d < rows.size(); ++d)
      if (m.rows[d].size() != rows[d]) return false;
  }
  return true;
}

// Bytes of a table's pieces in the file (the power included for compact).
std::uint64_t table_bytes(const Shared& table);
// Bytes a table of `entries` in this storage would take in the file; `split`
// is the 16-bit part of a compact table.
std::uint64_t stored_bytes(Shared::Form form, std::uint64_t entries, std::uint64_t split);

// The regret table's pieces, then the sum table's, straight from memory.
Status write_tables(int fd, const Shared& regrets, const Shared& sums);
// Fills both tables (already sized) straight into their memory; a compact
// table then takes the power that follows its codes. With `stop`, the reading
// gives up between two pieces once it is set, with kStoppedReading.
Status read_tables(Reader& r, Shared& regrets, Shared& sums, const std::atomic<bool>* stop = nullptr);
inline constexpr const char* kStoppedReading = "The reading was stopped.";

Status write_values(int fd, ValueCells& values);
Status read_values(Reader& r, ValueCells& values);
// Nothing unless the action values are ready.
Status write_action_values(int fd, ActionValues& action_values);
// Reads the value pairs when `values` equals their count, then the action
// values when `action_values` equals theirs (marking them ready); anything
// else leaves them as built, with the action values not ready.
Status read_both_values(Reader& r, std::optional<std::uint64_t> values, std::optional<std::uint64_t> action_values,
                        ValueCells& pairs, ActionValues& codes);

// Whether the file begins with "QVPM0001"; an error when it cannot be opened
// or holds fewer than 8 bytes.
Result<bool> is_multi(const std::string& path);

}  // namespace plo::preflop::saved
