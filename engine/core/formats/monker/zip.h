#pragma once
// The ZIP container of a MonkerSolver save and the DEFLATE decoder behind it
// (RFC 1951). Our own reader, not a general one: it reads only the fields a
// save needs, and every size it reads is checked against the file and against
// the memory the caller allows before anything is allocated.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace plo::monker {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
// Entry name (UTF-8) to the entry's decoded bytes.
using EntryMap = std::map<std::string, Bytes>;

// The decoder's input: bits are consumed least significant first, and a byte
// is loaded only when a field needs more bits than are held.
struct Bits {
  ByteView input;
  std::uint64_t pos = 0;
  std::uint32_t buffer = 0;
  std::uint32_t count = 0;

  // The next n bits (n <= 16) as a number, least significant bit first.
  Result<std::uint32_t> take(std::uint32_t n);
};

// Canonical Huffman table: counts[l] symbols of each code length l (1..15),
// and the symbols ordered by length, then by value.
struct Codes {
  std::array<std::uint16_t, 16> counts{};
  std::vector<std::uint16_t> symbols;

  // One length (0..15) per symbol in symbol order. Incomplete and
  // over-subscribed codes are accepted: a save writer may produce them.
  static Codes make(std::span<const std::uint8_t> lengths);
  // One symbol, one bit at a time from the counts.
  Result<std::uint16_t> read(Bits& bits) const;
};

// Every entry of the archive, decoded; with `wanted`, only the entries of
// those names (the directory is still walked and checked whole). The entries
// together may unpack to at most `budget_bytes`.
Result<EntryMap> entries(ByteView file, std::uint64_t budget_bytes, std::span<const std::string_view> wanted = {});

// The refusal of a file that unpacks to more than `budget_bytes`.
std::string too_large(std::uint64_t budget_bytes);

// The entry of that name (compared byte for byte), borrowed from the map.
Result<ByteView> entry(const EntryMap& map, std::string_view name);

// A raw DEFLATE stream; bytes after its final block are not read. The hint
// only sizes the output in advance. The output may be at most `budget_bytes`.
// Table-driven; gives the same bytes, or the same sentence, as the reference.
Result<Bytes> inflate(ByteView data, std::uint64_t capacity_hint, std::uint64_t budget_bytes);
// The reference decoder: every code one bit at a time with `Codes::read`.
Result<Bytes> inflate_reference(ByteView data, std::uint64_t capacity_hint, std::uint64_t budget_bytes);

}  // namespace plo::monker
