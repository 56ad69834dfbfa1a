#pragma once
// The saved three-way flop solve: one "QV3W0001" block, written behind any
// leading bytes the caller supplies (the page's own file header) and read
// from any offset of a file. It holds the configuration (ranges in a section
// of their own), the marks, both tables, the values, and what the user added:
// locks, aims and the seats' play profiles.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "preflop/saved/file_io.h"
#include "preflop/saved/solve_file.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::saved {

inline constexpr char kThreeWayMagic[9] = "QV3W0001";
inline constexpr const char* kNotThreeWay = "This is not a three-way solve saved by this version of Quorvanta.";
// A folder named where a saved solve was meant (the magic word would never be read).
inline constexpr const char* kFolderNotThreeWay = "This is a folder, not a file: choose a saved three-way solve.";
inline constexpr const char* kRangeNotText = "A range in the file is not text.";

struct ThreeWayHeader {
  threeway::ThreeWayConfig config;  // its ranges travel in their own section
  std::uint32_t iteration = 0;
  std::uint64_t walks = 0;
  std::array<double, 3> value{};
  std::optional<Settling> settling;
  double seconds = 0;
  std::uint64_t saved = 0;
  std::uint64_t entries = 0;
  std::uint64_t values = 0;
  std::uint32_t next_mark = 0;
  // The caller's value as compact JSON with sorted keys (json::sorted_text);
  // never looked inside.
  std::string display = "null";
};

// Compact JSON, keys in the file's order, the configuration's keys in
// declaration order; a number that is not finite is written as null.
std::string header_json(const ThreeWayHeader& h);
// The H bytes alone; null for "value" entries and "seconds" reads as NaN.
Result<ThreeWayHeader> parse_three_way_header(std::string_view text);
// Magic, length and header from the reader's position; the reader is left
// at the ranges section.
Result<ThreeWayHeader> read_three_way_header(Reader& r);

// Bytes written so far and the finished file's size, the size known before
// the bulk of the file is written.
using SaveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes `leading`, then the block of `solver` with `display` (compact JSON
// with sorted keys; empty for null), into `path` through a file
// beside it that replaces the target only when complete, reporting to
// `progress` as it goes. The size of the whole file, leading bytes included.
Result<std::uint64_t> save_three_way_after(const threeway::ThreeWaySolver& solver, double seconds,
                                           std::string_view display, const std::string& path,
                                           std::span<const std::uint8_t> leading, const SaveOptions& options = {},
                                           const SaveProgress& progress = {});

struct LoadedThreeWay {
  std::unique_ptr<threeway::ThreeWaySolver> solver;
  ThreeWayHeader header;  // configuration without its ranges
};

// Bytes of the file read so far, counted from its start, and the file's
// size.
using LoadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Rebuilds the solve whose block starts `offset` bytes into `path`. Every
// count is checked against the bytes the file still holds, and the built
// solver's memory against what the machine has, before anything is built.
// `progress` hears of the reading from the first bytes on.
Result<LoadedThreeWay> load_three_way_at(const std::string& path, std::uint64_t offset,
                                         const LoadOptions& options = {}, const LoadProgress& progress = {});

}  // namespace plo::preflop::saved
