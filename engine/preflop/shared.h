#pragma once
// The solvers' regret, strategy-sum and baseline tables: one flat array of
// entries that every pool thread reads and writes at once without locks, in
// 32-bit floats, 16-bit cells (the top half of a float, rounded at random so
// the stored value is unbiased) or `Compact` (16-bit cells for a leading run
// of entries and 8-bit codes with a power-of-two scale for the rest).

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>

#include "core/fatal.h"
#include "preflop/large.h"

namespace plo::preflop {

// The step of the writer's generator before each rounded write; the rounding
// bits come from the top of the new state.
inline std::uint64_t rounding_step(std::uint64_t& s) {
  s = s * 0x5851f42d4c957f2dULL + 0x14057b7ef767814fULL;
  return s;
}

inline float half_value(std::uint16_t cell) { return std::bit_cast<float>(std::uint32_t{cell} << 16); }
inline std::uint16_t round_half(float v, std::uint64_t& s) {
  const std::uint64_t r = rounding_step(s) >> 48;
  return static_cast<std::uint16_t>((std::bit_cast<std::uint32_t>(v) + r) >> 16);
}

// The magnitude of the low 7 bits of a code in units of the scale.
float code_magnitude(unsigned m);
// The code of x (already in units of the scale) with its random rounding.
std::uint8_t round_code(float x, std::uint64_t& s);

class Compact {
 public:
  Compact(std::uint64_t n, std::uint64_t split, float bound);

  std::uint64_t split() const { return split_; }
  std::int32_t power() const { return power_; }
  float scale() const { return scale_; }
  float inverse_scale() const { return inverse_; }
  float decode(std::uint8_t code) const { return decode_[code]; }
  bool overflow() const { return flag_.load(std::memory_order_relaxed) != 0; }

  // Doubles the scale, keeping every value in expectation; never while walks run.
  void rescale(std::uint64_t seed);
  // Sets the power, as a saved solve restores it (0 or more).
  void set_power(std::int32_t power);

  large::Buffer<std::uint16_t>& half() { return half_; }
  large::Buffer<std::uint8_t>& codes() { return codes_; }
  const large::Buffer<std::uint16_t>& half() const { return half_; }
  const large::Buffer<std::uint8_t>& codes() const { return codes_; }

  void raise_flag() {
    if (flag_.load(std::memory_order_relaxed) == 0) flag_.store(1, std::memory_order_relaxed);
  }

 private:
  void rebuild();

  large::Buffer<std::uint16_t> half_;
  large::Buffer<std::uint8_t> codes_;
  std::uint64_t split_;
  std::array<float, 256> decode_{};
  std::int32_t power_ = 0;
  float scale_ = 1;
  float inverse_ = 1;
  std::atomic<std::uint8_t> flag_{0};
};

class Shared {
 public:
  enum class Form : std::uint8_t { full, half, compact };

  // Width 4: 32-bit cells; any other width: 16-bit cells. All entries 0.
  static Shared make(std::uint64_t n, int width);
  // 16-bit cells for entries below split, 8-bit codes for the rest; bound is
  // the largest magnitude the caller expects, which fixes the first scale.
  static Shared compact(std::uint64_t n, std::uint64_t split, float bound);

  Form form() const { return form_; }
  std::uint64_t size() const { return n_; }

  float get(std::uint64_t i) const {
    PLO_CHECK(i < n_);
    switch (form_) {
      case Form::full:
        return std::bit_cast<float>(full_.load(i));
      case Form::half:
        return half_value(half_.load(i));
      case Form::compact:
        break;
    }
    return i < compact_->split() ? half_value(compact_->half().load(i))
                                 : compact_->decode(compact_->codes().load(i - compact_->split()));
  }

  // Stores v (rounded at random in the 16-bit and 8-bit forms, advancing s).
  void set(std::uint64_t i, float v, std::uint64_t& s) {
    PLO_CHECK(i < n_);
    switch (form_) {
      case Form::full:
        full_.store(i, std::bit_cast<std::uint32_t>(v));
        return;
      case Form::half:
        half_.store(i, round_half(v, s));
        return;
      case Form::compact:
        break;
    }
    if (i < compact_->split()) {
      compact_->half().store(i, round_half(v, s));
      return;
    }
    const std::uint8_t code = round_code(v * compact_->inverse_scale(), s);
    compact_->codes().store(i - compact_->split(), code);
    if ((code & 0x7F) > 111) compact_->raise_flag();
  }
  void add(std::uint64_t i, float change, std::uint64_t& s) { set(i, get(i) + change, s); }

  // Every entry to 0 on the pool; a compact table keeps its power.
  void clear();
  // Multiplies every negative entry by `factor` on the pool; 16-bit cells
  // keep the top half of the product (truncated, no random rounding). Never
  // while walks run. Not for the compact form.
  void scale_negative(float factor);

  // The cells of the 32-bit and 16-bit forms: for walks that pick the cell
  // form once per table instead of once per access, and for saving and
  // loading (never while walks run).
  const large::Buffer<std::uint32_t>& full_cells() const { return full_; }
  const large::Buffer<std::uint16_t>& half_cells() const { return half_; }

  Compact* compact_part() { return compact_.get(); }
  const Compact* compact_part() const { return compact_.get(); }
  // Bytes of huge pages this table holds.
  std::uint64_t large_bytes() const;

 private:
  Form form_ = Form::half;
  std::uint64_t n_ = 0;
  large::Buffer<std::uint32_t> full_;
  large::Buffer<std::uint16_t> half_;
  std::unique_ptr<Compact> compact_;
};

}  // namespace plo::preflop
