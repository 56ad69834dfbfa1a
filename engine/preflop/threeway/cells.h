#pragma once
// Cell formats of the regret and strategy-sum tables as the walks use them:
// one type per format, picked once per batch, so a cell access carries no
// dispatch. Every update is a relaxed load, an addition and a relaxed store;
// a racing update of the same cell may be lost.

#include <cstdint>

#include "preflop/shared.h"

namespace plo::preflop::threeway {

struct FullCells {
  const large::Buffer<std::uint32_t>* cells;
  explicit FullCells(Shared& t) : cells(&t.full_cells()) {}
  float get(std::uint64_t i) const { return std::bit_cast<float>(cells->load(i)); }
  void add(std::uint64_t i, float change, std::uint64_t&) const {
    cells->store(i, std::bit_cast<std::uint32_t>(get(i) + change));
  }
};

struct HalfCells {
  const large::Buffer<std::uint16_t>* cells;
  explicit HalfCells(Shared& t) : cells(&t.half_cells()) {}
  float get(std::uint64_t i) const { return half_value(cells->load(i)); }
  void add(std::uint64_t i, float change, std::uint64_t& s) const { cells->store(i, round_half(get(i) + change, s)); }
};

// 8-bit codes of a compact table without a 16-bit part.
struct CodeCells {
  Compact* table;
  explicit CodeCells(Shared& t) : table(t.compact_part()) {}
  float get(std::uint64_t i) const { return table->decode(table->codes().load(i)); }
  void add(std::uint64_t i, float change, std::uint64_t& s) const {
    const std::uint8_t code = round_code((get(i) + change) * table->inverse_scale(), s);
    table->codes().store(i, code);
    if ((code & 0x7F) > 111) table->raise_flag();
  }
};

// Calls f(regret cells, sum cells) with the pairing of the table's precision.
template <class F>
decltype(auto) with_cells(Shared& regrets, Shared& sums, F&& f) {
  if (regrets.form() == Shared::Form::compact) return f(CodeCells(regrets), HalfCells(sums));
  if (regrets.form() == Shared::Form::full) return f(FullCells(regrets), FullCells(sums));
  if (sums.form() == Shared::Form::full) return f(HalfCells(regrets), FullCells(sums));
  return f(HalfCells(regrets), HalfCells(sums));
}

}  // namespace plo::preflop::threeway
