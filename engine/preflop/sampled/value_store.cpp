/*
 * Keeps the preflop value tables that many walking threads share. A class mean is updated first,
 * and the fraction that update returns is then the weight with which that class's action values
 * move, so both averages follow the same weighting. Action values are 16-bit codes on a linear
 * scale fixed at construction, rounded at random so that small moves survive on average. Clearing
 * uses plain memory writes and must not overlap with updates.
 */
#include "preflop/sampled/value_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/fatal.h"

namespace plo::preflop {
namespace {

float mean_of(std::uint64_t cell) { return std::bit_cast<float>(static_cast<std::uint32_t>(cell)); }
float weight_of(std::uint64_t cell) { return std::bit_cast<float>(static_cast<std::uint32_t>(cell >> 32)); }
std::uint64_t cell_of(float mean, float weight) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(weight)} << 32 | std::bit_cast<std::uint32_t>(mean);
}
std::uint16_t clamp_code(double x) {
  if (!(x > 0)) return 0;  // NaN too
  if (x >= 65535) return 65535;
  return static_cast<std::uint16_t>(x);
}

}  // namespace

float ValueCells::get(std::uint64_t i) const {
  const std::uint64_t c = cells_.load(i);
  return weight_of(c) > 0 ? mean_of(c) : std::numeric_limits<float>::quiet_NaN();
}

float ValueCells::weight(std::uint64_t i) const { return weight_of(cells_.load(i)); }

float ValueCells::update(std::uint64_t i, float v, float w) const {
  PLO_CHECK(i < cells_.size());
  std::atomic_ref<std::uint64_t> cell = cells_.cell(i);
  std::uint64_t seen = cell.load(std::memory_order_relaxed);
  for (;;) {
    const float mean = mean_of(seen);
    const float total = weight_of(seen) + w;
    // An empty cell with no weight to add, or a NaN total, ends here with the cell untouched.
    if (!(total > 0)) return 0;
    const float x = w / total;
    // A failed exchange reloads seen, so the mean is recomputed from what the other thread stored.
    // Mean 2 with weight 3, given 6 with weight 1, moves by a quarter to 3 with weight 4.
    if (cell.compare_exchange_weak(seen, cell_of((v - mean) * x + mean, total), std::memory_order_relaxed))
      return x;
  }
}

void ValueCells::clear() {
  if (cells_.size()) std::memset(cells_.data(), 0, cells_.size() * sizeof(std::uint64_t));
}

ActionValues::ActionValues(std::span<const std::uint8_t> actions, std::uint64_t classes, std::int32_t stack,
                           std::int32_t big_blind, int players)
    : actions_(actions.begin(), actions.end()), classes_(classes) {
  std::uint64_t total = 0;
  base_.reserve(actions.size());
  for (std::uint8_t a : actions) {
    base_.push_back(total);
    total += std::uint64_t{a} * classes;
  }
  codes_ = large::Buffer<std::uint16_t>::zeroed(total);
  const float s = static_cast<float>(stack) / static_cast<float>(big_blind);
  step_ = (static_cast<float>(players - 1) * s + 1.0f + s + 1.0f) / 65535.0f;
  // Rounding low_ down to a whole number of steps puts the value 0 exactly on a code. Two players
  // at 100 big blinds give a range of 202, a step near 0.00308 and 0 at code 32768.
  low_ = -std::ceil((s + 1.0f) / step_) * step_;
}

void ActionValues::add(std::size_t k, std::uint64_t cls, std::span<const float> values,
                       std::span<const std::uint8_t> explored, float w, std::uint64_t& state) const {
  if (!(w > 0)) return;
  const std::uint8_t count = actions_.at(k);
  const std::size_t m = std::min<std::size_t>(values.size(), count);
  PLO_CHECK(cls < classes_);
  for (std::size_t a = 0; a < m; ++a) {
    PLO_CHECK(a < explored.size());
    if (!explored[a]) continue;
    const std::uint64_t index = base_[k] + cls * count + a;
    // Code 0 lies below every value a game can reach, so it marks a cell no
    // update has written yet. A fractional update that finds it (the first
    // update of another thread not stored yet, as threads race on one class)
    // stores its own value: averaging with the bottom of the range would pull
    // the value far down and take many iterations to wear off.
    const std::uint16_t code = w >= 1 ? 0 : codes_.load(index);
    if (code == 0) {
      const double u = uniform24(state);
      // Adding a uniform before the floor rounds up with probability equal to the fraction:
      // position 10.3 becomes 11 three times in ten.
      codes_.store(index, clamp_code(std::floor(u + (static_cast<double>(values[a]) - low_) / step_)));
    } else {
      const float d = (values[a] - (static_cast<float>(code) * step_ + low_)) * w / step_;
      const float whole = std::floor(d);
      const float u = uniform24(state);
      // A move of -1.25 codes has whole -2 and fraction 0.75, so it is -1 three times in four and
      // -2 otherwise.
      const double next = static_cast<double>(code) + whole + (u < d - whole ? 1 : 0);
      codes_.store(index, clamp_code(next));
    }
  }
}

std::vector<float> ActionValues::get(std::size_t k, std::span<const float> class_values) const {
  const std::uint8_t count = actions_.at(k);
  std::vector<float> out(std::size_t{count} * classes_, std::numeric_limits<float>::quiet_NaN());
  if (!valid_) return out;
  PLO_CHECK(class_values.size() >= classes_);
  for (std::uint64_t c = 0; c < classes_; ++c) {
    if (std::isnan(class_values[c])) continue;
    // Storage runs class by class, the result action by action, so the two indices differ.
    for (std::size_t a = 0; a < count; ++a)
      out[a * classes_ + c] = static_cast<float>(codes_.load(base_[k] + c * count + a)) * step_ + low_;
  }
  return out;
}

void ActionValues::clear() {
  if (codes_.size()) std::memset(codes_.data(), 0, codes_.size() * sizeof(std::uint16_t));
  valid_ = true;
}

}  // namespace plo::preflop
