#pragma once
// What the preflop decisions are worth: one running mean per (decision,
// class) updated by compare-and-swap so no weight is lost, and one 16-bit
// code per (decision, class, action) written with plain atomic stores.

#include <cstdint>
#include <span>
#include <vector>

#include "preflop/large.h"

namespace plo::preflop {

// One SplitMix64 step: the random draw of every sampler of the solvers.
inline std::uint64_t splitmix64(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
// A uniform in [0, 1) from the top 24 bits of one step.
inline float uniform24(std::uint64_t& state) {
  return static_cast<float>(splitmix64(state) >> 40) * 0x1p-24f;
}

// Running means, 64 bits a cell: mean (f32) in the low half, weight (f32)
// in the high half.
class ValueCells {
 public:
  ValueCells() = default;
  explicit ValueCells(std::uint64_t n) : cells_(large::Buffer<std::uint64_t>::zeroed(n)) {}

  std::uint64_t size() const { return cells_.size(); }
  // The mean, or NaN while the weight is 0.
  float get(std::uint64_t i) const;
  float weight(std::uint64_t i) const;
  // Adds v with weight w; returns the fraction w / (weight + w) of the update
  // that took effect, 0 when nothing was written.
  float update(std::uint64_t i, float v, float w) const;
  void clear();
  large::Buffer<std::uint64_t>& raw() { return cells_; }

 private:
  large::Buffer<std::uint64_t> cells_;
};

class ActionValues {
 public:
  ActionValues() = default;
  // `actions` per preflop decision; the code range follows the stack
  // (stack / big blind, both integers) and the number of players.
  ActionValues(std::span<const std::uint8_t> actions, std::uint64_t classes, std::int32_t stack,
               std::int32_t big_blind, int players);

  float low() const { return low_; }
  float step() const { return step_; }
  std::uint64_t size() const { return codes_.size(); }
  std::uint64_t base(std::size_t k) const { return base_[k]; }

  void add(std::size_t k, std::uint64_t cls, std::span<const float> values, std::span<const std::uint8_t> explored,
           float w, std::uint64_t& state) const;
  // actions[k] x classes entries, action-major; NaN where the class value is NaN.
  std::vector<float> get(std::size_t k, std::span<const float> class_values) const;

  // Codes to 0, readable again.
  void clear();
  void set_valid(bool valid) { valid_ = valid; }
  bool valid() const { return valid_; }
  large::Buffer<std::uint16_t>& codes() { return codes_; }

 private:
  large::Buffer<std::uint16_t> codes_;
  std::vector<std::uint64_t> base_;
  std::vector<std::uint8_t> actions_;
  std::uint64_t classes_ = 0;
  float low_ = 0;
  float step_ = 1;
  bool valid_ = true;
};

}  // namespace plo::preflop
