#pragma once
// Four floats at a time for the elementwise loops of the decision passes.
// GCC's vector extensions compile to SSE2, which every x86-64 has, so the
// build needs no -march; each operation is the IEEE operation of the scalar
// loop it replaces, lane by lane, so the results are the same bits.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plo::simd {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

inline constexpr std::size_t kWidth = 4;

[[gnu::always_inline]] inline F4 load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline F4 splat(float x) { return F4{x, x, x, x}; }

// Lane-wise select: mask lanes are all ones or all zeros, as comparisons give.
[[gnu::always_inline]] inline F4 select(I4 mask, F4 yes, F4 no) { return mask ? yes : no; }
[[gnu::always_inline]] inline I4 select(I4 mask, I4 yes, I4 no) { return mask ? yes : no; }

// out[i] += v[i] for i below n.
[[gnu::always_inline]] inline void add(float* out, const float* v, std::size_t n) {
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) store(out + i, load(out + i) + load(v + i));
  for (; i < n; ++i) out[i] += v[i];
}

}  // namespace plo::simd
