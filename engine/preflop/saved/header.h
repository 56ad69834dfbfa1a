#pragma once
// The JSON headers of the two preflop saved solves: the heads-up `Header`
// ("QVPF0001") and the multi-player `MultiHeader` ("QVPM0001"), their compact
// writers, their readers from the start of a file, and the layout fingerprint
// a header names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "preflop/multi/config.h"
#include "preflop/sampled/config.h"
#include "preflop/saved/file_io.h"

namespace plo::preflop::saved {

inline constexpr char kHeadsUpMagic[9] = "QVPF0001";
inline constexpr char kMultiMagic[9] = "QVPM0001";
inline constexpr const char* kNotHeadsUp = "This is not a preflop solve saved by this version of Quorvanta.";
inline constexpr const char* kNotMulti = "This is not a solve for three players saved by this version of Quorvanta.";
inline constexpr const char* kUnreadable = "The saved solve's settings could not be read: ";
// The header is read whole into memory; no header of ours comes near this.
inline constexpr std::uint32_t kMaxHeaderBytes = std::uint32_t{64} << 20;

// The fingerprint of a configuration computed without building tables (the
// solvers' `shape_of`).
template <class Config>
using ShapeOf = Result<std::uint64_t> (*)(const Config&);

// A "shape" text as a hexadecimal u64: an optional "+", one or more hex
// digits, any number of leading zeros, a value below 2^64.
std::optional<std::uint64_t> parse_shape(std::string_view text);
// 16 lowercase hexadecimal digits.
std::string format_shape(std::uint64_t shape);

struct Header {
  SampledConfig config;
  std::uint32_t iteration = 0;
  std::uint64_t deals = 0;
  std::array<double, 2> value{};
  std::optional<Settling> settling;
  double seconds = 0;
  std::uint64_t saved = 0;
  std::uint64_t entries = 0;
  std::optional<Precision> tables;
  std::optional<std::uint64_t> sum_entries;
  std::uint32_t next_mark = 0;
  std::optional<std::uint64_t> values;
  std::optional<std::uint64_t> action_values;
  std::uint32_t warm = 0;
  std::optional<std::string> shape_text;

  // The fingerprint of "shape", or of "config" when "shape" does not read.
  Result<std::uint64_t> shape(ShapeOf<SampledConfig> shape_of) const;
};

struct MultiHeader {
  multi::MultiConfig config;
  std::uint32_t iteration = 0;
  std::uint64_t deals = 0;
  std::array<double, 6> value{};
  std::optional<Settling> settling;
  double seconds = 0;
  std::uint64_t saved = 0;
  std::uint64_t entries = 0;
  std::uint64_t sum_entries = 0;
  std::uint32_t next_mark = 0;
  std::optional<std::uint64_t> values;
  std::optional<std::uint64_t> action_values;
  std::uint32_t warm = 0;
  std::optional<std::string> shape_text;

  Result<std::uint64_t> shape(ShapeOf<multi::MultiConfig> shape_of) const;
};

// Pieces the saved solves' headers share.
// A non-finite number is written as null; reading null back as NaN keeps
// such a solve openable.
Status read_f64_or_nan(const json::Value& v, double& out);
// The settling record of a header: as the configuration readers take it,
// except that a null "change" (a non-finite one written) reads as NaN.
Status read_settling(const json::Value& v, std::optional<Settling>& out);
// An array of exactly N numbers, null read as NaN.
template <std::size_t N>
Status read_value_array(const json::Value& v, std::array<double, N>& out) {
  const std::string expected = "an array of length " + std::to_string(N);
  if (v.kind != json::Kind::array) return json::invalid_type(v, expected);
  std::array<double, N> x{};
  for (std::size_t i = 0; i < N && i < v.items.size(); ++i)
    if (Status st = read_f64_or_nan(v.items[i], x[i]); !st) return st;
  if (v.items.size() != N) return json::invalid_length(v, expected);
  out = x;
  return ok();
}
// The eight magic bytes (`wrong_magic` when they differ), the u32 length and
// the header's JSON text, from the reader's position; the length is checked
// against the bytes left before anything is allocated.
Result<std::string> read_header_text(Reader& r, const char* magic, const char* wrong_magic);

// Compact JSON, keys in the files' order; "tables", "sumEntries", "values"
// and "shape" of a heads-up header always as values, never null.
std::string header_json(const Header& h);
std::string header_json(const MultiHeader& h);

// The JSON text alone (the H bytes), with the settings message on failure.
Result<Header> parse_header(std::string_view text);
Result<MultiHeader> parse_multi_header(std::string_view text);

// Magic, length and header from the reader's position (the start of the
// file); the reader is left at the marks.
Result<Header> read_header(Reader& r);
Result<MultiHeader> read_multi_header(Reader& r);

}  // namespace plo::preflop::saved
