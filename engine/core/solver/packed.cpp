#include "core/solver/packed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/fatal.h"
#include "core/solver/simd.h"
#include "platform/per_thread.h"

namespace plo::packed {

namespace {

constexpr float kSignedMax = 32767.0f;
constexpr float kUnsignedMax = 65535.0f;

std::int16_t signed_code(float v) {
  // Half away from zero: add 0.5 with the sign of v, then truncate. The clamp
  // only guards the last ulp of x x g against leaving the code range.
  v += std::signbit(v) ? -0.5f : 0.5f;
  const std::int32_t c = static_cast<std::int32_t>(v);
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(c, -32767, 32767));
}

// `this_thread_pool`: the calling thread's stack of resting buffers. `lent` counts the
// buffers out on loan so that the stack's capacity can be grown when a buffer
// is taken; giving one back then never allocates (it runs in a destructor).
struct ScratchPool {
  std::vector<std::vector<float>> stack;
  std::size_t lent = 0;
};
ScratchPool& this_thread_pool() { return engine::platform::per_thread<ScratchPool>(); }

}  // namespace

// The row loops take four entries at a time (simd.h) and finish with the
// scalar loop; both do the same IEEE operations in the same order per entry.
// The largest magnitude is order-free: a NaN never wins a comparison and a
// maximum of numbers is exact whatever order it is taken in.

namespace {

using simd::F4;
using simd::I4;
using S4 = std::int16_t __attribute__((vector_size(8)));
using U4 = std::uint16_t __attribute__((vector_size(8)));
using simd::kWidth;

constexpr I4 kAbs = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};

// The largest of 0 and every entry (or its magnitude); NaN entries never
// count.
template <bool kMagnitude>
float row_max(const float* x, std::size_t n) {
  F4 m4{};
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    F4 v = simd::load(x + i);
    if (kMagnitude) v = reinterpret_cast<F4>(reinterpret_cast<I4>(v) & kAbs);  // fabs, lane by lane
    m4 = simd::select(v > m4, v, m4);
  }
  float m = 0.0f;
  for (std::size_t l = 0; l < kWidth; ++l)
    if (m4[l] > m) m = m4[l];
  for (; i < n; ++i) {
    const float v = kMagnitude ? std::fabs(x[i]) : x[i];
    if (v > m) m = v;
  }
  return m;
}

}  // namespace

float pack_signed(std::span<const float> values, std::span<std::int16_t> out) {
  const std::size_t n = std::min(values.size(), out.size());
  const float m = row_max<true>(values.data(), values.size());
  if (m == 0.0f || !std::isfinite(m)) {
    std::fill_n(out.begin(), n, std::int16_t{0});
    return 0.0f;
  }
  const float g = kSignedMax / m;
  if (std::isfinite(g)) {
    const F4 g4 = simd::splat(g), lo = simd::splat(-kSignedMax), hi = simd::splat(kSignedMax);
    const F4 up = simd::splat(0.5f), down = simd::splat(-0.5f);
    std::size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
      const F4 x = simd::load(values.data() + i);
      const F4 v = x * g4;
      // Half away from zero, then truncation; clamping before the
      // truncation gives the clamp of the truncated code.
      F4 w = v + simd::select(reinterpret_cast<I4>(v) < 0, down, up);
      w = simd::select(w < lo, lo, simd::select(w > hi, hi, w));
      const I4 c = simd::select(x != x, I4{}, __builtin_convertvector(w, I4));
      const S4 codes = __builtin_convertvector(c, S4);
      std::memcpy(out.data() + i, &codes, sizeof codes);
    }
    for (; i < n; ++i) {
      const float x = values[i];
      out[i] = std::isnan(x) ? std::int16_t{0} : signed_code(x * g);
    }
  } else {
    // m is below about 1e-34, so 32,767 / m overflows and x x g would give
    // infinities (and NaN for x = 0). Scaling by the ratio to m stays finite.
    for (std::size_t i = 0; i < n; ++i) {
      const float x = values[i];
      out[i] = std::isnan(x) ? std::int16_t{0} : signed_code(x / m * kSignedMax);
    }
  }
  return m / kSignedMax;
}

float pack_unsigned(std::span<const float> values, std::span<std::uint16_t> out) {
  const std::size_t n = std::min(values.size(), out.size());
  const float m = row_max<false>(values.data(), values.size());
  if (!(m > 0.0f) || !std::isfinite(m)) {
    std::fill_n(out.begin(), n, std::uint16_t{0});
    return 0.0f;
  }
  // s is at least sqrt of the smallest subnormal, so h stays finite.
  const float s = std::sqrt(m);
  const float h = kUnsignedMax / s;
  std::size_t i = 0;
#if defined(__SSE2__)
  const F4 h4 = simd::splat(h), zero{}, half = simd::splat(0.5f), top = simd::splat(kUnsignedMax);
  for (; i + kWidth <= n; i += kWidth) {
    const F4 x = simd::load(values.data() + i);
    // std::max(x, 0) keeps x unless x < 0 (so -0 stays -0, as in the tail).
    const F4 root = reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(simd::select(x < zero, zero, x))));
    F4 v = root * h4 + half;
    v = simd::select(v > top, top, v);
    const I4 c = simd::select(x != x, I4{}, __builtin_convertvector(v, I4));
    const U4 codes = __builtin_convertvector(c, U4);
    std::memcpy(out.data() + i, &codes, sizeof codes);
  }
#endif
  for (; i < n; ++i) {
    const float x = values[i];
    if (std::isnan(x)) {
      out[i] = 0;
      continue;
    }
    const float v = std::sqrt(std::max(x, 0.0f)) * h + 0.5f;
    const std::uint32_t c = static_cast<std::uint32_t>(v);
    out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c, 65535));
  }
  return s / kUnsignedMax;
}

// Eight codes per step: one 16-byte load, widened to two sets of four
// 32-bit integers (sign- or zero-extended) and converted exactly to float.
// SSE2 intrinsics (every x86-64 has them); other targets take the scalar loop.
void unpack_signed(std::span<const std::int16_t> codes, float scale, std::span<float> out) {
  const std::size_t n = std::min(codes.size(), out.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale4 = _mm_set1_ps(scale);
  for (; i + 8 <= n; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes.data() + i));
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(c, c), 16);
    _mm_storeu_ps(out.data() + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale4));
    _mm_storeu_ps(out.data() + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale4));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<float>(codes[i]) * scale;
}

void unpack_unsigned(std::span<const std::uint16_t> codes, float scale, std::span<float> out) {
  const std::size_t n = std::min(codes.size(), out.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale4 = _mm_set1_ps(scale);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes.data() + i));
    const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(c, zero)), scale4);
    const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(c, zero)), scale4);
    _mm_storeu_ps(out.data() + i, _mm_mul_ps(lo, lo));
    _mm_storeu_ps(out.data() + i + 4, _mm_mul_ps(hi, hi));
  }
#endif
  for (; i < n; ++i) {
    const float t = static_cast<float>(codes[i]) * scale;
    out[i] = t * t;
  }
}

void unpack_all(std::uint64_t actions, std::uint64_t rows, const Arrays& packed,
                std::span<float> regrets, std::span<float> sums) {
  const std::size_t entries = packed.regrets16.size();
  PLO_CHECK(packed.sums16.size() == entries);
  PLO_CHECK(regrets.size() == entries && sums.size() == entries);
  if (entries == 0) return;
  PLO_CHECK(actions > 0 && rows > 0 && entries % (actions * rows) == 0);
  const std::uint64_t row_count = entries / rows;  // (block, action) rows
  PLO_CHECK(packed.scales.size() == 2 * row_count);
  for (std::uint64_t k = 0; k < row_count; ++k) {
    const std::uint64_t b = k / actions;
    const std::uint64_t a = k % actions;
    const float regret_scale = packed.scales[2 * b * actions + a];
    const float sum_scale = packed.scales[(2 * b + 1) * actions + a];
    const std::size_t at = k * rows;
    unpack_signed(std::span(packed.regrets16).subspan(at, rows), regret_scale,
                  regrets.subspan(at, rows));
    unpack_unsigned(std::span(packed.sums16).subspan(at, rows), sum_scale,
                    sums.subspan(at, rows));
  }
}

Scratch::Scratch(std::size_t len) : pool_(&this_thread_pool()) {
  ScratchPool& pool = this_thread_pool();
  // Room for every outstanding buffer, this one included, to come back.
  pool.stack.reserve(pool.stack.size() + pool.lent + 1);
  if (!pool.stack.empty()) {
    buf_ = std::move(pool.stack.back());
    pool.stack.pop_back();
  }
  buf_.assign(len, 0.0f);
  ++pool.lent;
}

Scratch::~Scratch() {
  ScratchPool& pool = this_thread_pool();
  PLO_CHECK(pool_ == &pool);
  PLO_CHECK(pool.lent > 0 && pool.stack.size() < pool.stack.capacity());
  --pool.lent;
  pool.stack.push_back(std::move(buf_));
}

std::size_t scratch_pool_size() { return this_thread_pool().stack.size(); }

}  // namespace plo::packed
