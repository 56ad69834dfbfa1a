/*
 * Builds, clears, scales and rescales the solvers' flat tables, and converts between floats and
 * 8-bit codes. A Shared gets one storage form when it is made, and its operations branch on that
 * form. Codes in the compact form mean nothing without the power held in Compact, so a change of
 * power has to rebuild the scale, its inverse and the 256 decoded values together. Whole-table
 * work is cut into chunks by position on the TBB pool, so no two tasks touch the same cell.
 */
#include "preflop/shared.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace plo::preflop {
namespace {

// Codes per rescale chunk; each chunk's generator is fixed by its position, so
// the result does not depend on the number of threads.
constexpr std::uint64_t kRescaleChunk = 65'536;
// Cells per clearing task.
constexpr std::uint64_t kClearChunk = std::uint64_t{1} << 20;

// The smallest power p, at least 0, with bound <= 64 x 2^p: a bound of 1000 gives log2(15.6) =
// 3.97, so p = 4 and the scale is 16. Codes from 112 up stand for 64 units or more, which is where
// Shared::set raises the overflow flag. NaN counts as 1.
std::int32_t power_for(float bound) {
  const double b = std::isnan(bound) ? 1.0 : std::max(static_cast<double>(bound), 1.0);
  const double p = std::ceil(std::log2(b / 64.0));
  if (!(p > 0)) return 0;
  if (p >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(p);
}

template <class T>
void clear_buffer(large::Buffer<T>& b) {
  const std::uint64_t n = b.size();
  if (n == 0) return;
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, (n + kClearChunk - 1) / kClearChunk, 1),
                    [&](const tbb::blocked_range<std::uint64_t>& r) {
                      for (std::uint64_t c = r.begin(); c != r.end(); ++c) {
                        const std::uint64_t begin = c * kClearChunk;
                        const std::uint64_t end = std::min(n, begin + kClearChunk);
                        std::memset(b.data() + begin, 0, (end - begin) * sizeof(T));
                      }
                    });
}

// Rewrites every cell that `scale` says changes, in clearing-sized chunks on
// the pool; a cell is read and written once, with plain loads and stores.
template <class T, class Scale>
void scale_buffer(large::Buffer<T>& b, Scale scale) {
  const std::uint64_t n = b.size();
  if (n == 0) return;
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, (n + kClearChunk - 1) / kClearChunk, 1),
                    [&](const tbb::blocked_range<std::uint64_t>& r) {
                      for (std::uint64_t c = r.begin(); c != r.end(); ++c) {
                        const std::uint64_t end = std::min(n, (c + 1) * kClearChunk);
                        for (std::uint64_t i = c * kClearChunk; i < end; ++i) {
                          T out;
                          if (scale(b.load(i), out)) b.store(i, out);
                        }
                      }
                    });
}

}  // namespace

// Codes 0 to 7 are even steps of 1/1024; from 8 on, the upper four bits are an exponent and the
// low three a fraction. The two parts meet at 8, which is 8/1024 = 2^-7, and 127 is the largest at
// 1.875 x 2^7 = 240.
float code_magnitude(unsigned m) {
  m &= 0x7F;
  if (m < 8) return static_cast<float>(m) / 1024.0f;
  return (1.0f + static_cast<float>(m % 8) / 8.0f) * std::ldexp(1.0f, static_cast<int>(m / 8) - 8);
}

std::uint8_t round_code(float x, std::uint64_t& s) {
  const std::uint64_t r = rounding_step(s) >> 44;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t a = bits & 0x7FFFFFFFu;
  std::uint64_t m;
  // From 2^-7 up, a float's exponent and top three fraction bits are the code plus 952: 1.0 is
  // 0x3F800000, and 0x3F8 - 952 = 64. The 20 random bits added first carry into the kept bits with
  // a chance equal to the dropped fraction.
  if (a >= 0x3C000000u) {
    m = ((std::uint64_t{a} + r) >> 20) - 952;
    // Too large, infinite and NaN inputs all end at 127.
    if (m > 127) m = 127;
  } else {
    const double magnitude = std::bit_cast<float>(a);
    // Below 2^-7 the steps are even: 0.0005 is 0.512 steps, so it becomes code 1 about 51% of the
    // time and 0 otherwise.
    m = static_cast<std::uint64_t>(std::floor(magnitude * 1024.0 + static_cast<double>(r) * 0x1p-20));
  }
  // A zero drops its sign, so code 0x80 is not produced.
  if (m == 0) return 0;
  return static_cast<std::uint8_t>(((bits >> 31) << 7) | m);
}

Compact::Compact(std::uint64_t n, std::uint64_t split, float bound)
    : half_(large::Buffer<std::uint16_t>::zeroed(std::min(n, split))),
      codes_(large::Buffer<std::uint8_t>::zeroed(split >= n ? 0 : n - split)),
      split_(split),
      power_(power_for(bound)) {
  rebuild();
}

void Compact::rebuild() {
  scale_ = std::ldexp(1.0f, std::min(power_, 1 << 16));
  inverse_ = 1.0f / scale_;
  for (unsigned c = 0; c < 256; ++c) {
    const float v = code_magnitude(c) * scale_;
    decode_[c] = (c & 0x80) ? -v : v;
  }
}

void Compact::set_power(std::int32_t power) {
  power_ = std::max(power, 0);
  rebuild();
}

void Compact::rescale(std::uint64_t seed) {
  const std::uint64_t n = codes_.size();
  const std::uint64_t chunks = (n + kRescaleChunk - 1) / kRescaleChunk;
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, chunks, 1), [&](const tbb::blocked_range<std::uint64_t>& r) {
    for (std::uint64_t k = r.begin(); k != r.end(); ++k) {
      std::uint64_t s = (k + 1) * 0x9e3779b97f4a7c15ULL ^ seed;
      const std::uint64_t end = std::min(n, (k + 1) * kRescaleChunk);
      for (std::uint64_t i = k * kRescaleChunk; i < end; ++i) {
        const std::uint8_t code = codes_.load(i);
        const unsigned m = code & 0x7F;
        // Eight codes span one power of two, so from 16 up subtracting 8 halves the value exactly
        // and leaves the sign bit alone. Smaller codes may have no exact half and are rounded at
        // random.
        if (m >= 16) {
          codes_.store(i, static_cast<std::uint8_t>(code - 8));
        } else if (m != 0) {
          const float half = code_magnitude(m) / 2.0f;
          codes_.store(i, round_code((code & 0x80) ? -half : half, s));
        }
      }
    }
  });
  // The 16-bit cells hold values without the scale, so just the codes were halved; the higher
  // power now makes up for it.
  flag_.store(0, std::memory_order_relaxed);
  if (power_ < INT32_MAX) ++power_;
  rebuild();
}

Shared Shared::make(std::uint64_t n, int width) {
  Shared t;
  t.n_ = n;
  if (width == 4) {
    t.form_ = Form::full;
    t.full_ = large::Buffer<std::uint32_t>::zeroed(n);
  } else {
    t.form_ = Form::half;
    t.half_ = large::Buffer<std::uint16_t>::zeroed(n);
  }
  return t;
}

Shared Shared::compact(std::uint64_t n, std::uint64_t split, float bound) {
  Shared t;
  t.n_ = n;
  t.form_ = Form::compact;
  t.compact_ = std::make_unique<Compact>(n, split, bound);
  return t;
}

void Shared::clear() {
  switch (form_) {
    case Form::full:
      clear_buffer(full_);
      break;
    case Form::half:
      clear_buffer(half_);
      break;
    case Form::compact:
      clear_buffer(compact_->half());
      clear_buffer(compact_->codes());
      break;
  }
}

void Shared::scale_negative(float factor) {
  PLO_CHECK(form_ != Form::compact);
  if (form_ == Form::full) {
    // v < 0 is false for NaN and for both zeros, so those cells are left as they are.
    scale_buffer(full_, [factor](std::uint32_t cell, std::uint32_t& out) {
      const float v = std::bit_cast<float>(cell);
      out = std::bit_cast<std::uint32_t>(v * factor);
      return v < 0;
    });
  } else {
    scale_buffer(half_, [factor](std::uint16_t cell, std::uint16_t& out) {
      const float v = half_value(cell);
      out = static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(v * factor) >> 16);
      return v < 0;
    });
  }
}

std::uint64_t Shared::large_bytes() const {
  switch (form_) {
    case Form::full:
      return full_.large_bytes();
    case Form::half:
      return half_.large_bytes();
    case Form::compact:
      break;
  }
  return compact_->half().large_bytes() + compact_->codes().large_bytes();
}

}  // namespace plo::preflop
