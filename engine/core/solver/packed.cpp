#include "core/solver/packed.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"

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

// `SCRATCH`: the calling thread's stack of resting buffers. `lent` counts the
// buffers out on loan so that the stack's capacity can be grown when a buffer
// is taken; giving one back then never allocates (it runs in a destructor).
struct ScratchPool {
  std::vector<std::vector<float>> stack;
  std::size_t lent = 0;
};
thread_local ScratchPool SCRATCH;

}  // namespace

float pack_signed(std::span<const float> values, std::span<std::int16_t> out) {
  const std::size_t n = std::min(values.size(), out.size());
  float m = 0.0f;
  for (const float x : values) {
    const float a = std::fabs(x);
    if (a > m) m = a;  // a NaN never compares above m
  }
  if (m == 0.0f || !std::isfinite(m)) {
    std::fill_n(out.begin(), n, std::int16_t{0});
    return 0.0f;
  }
  const float g = kSignedMax / m;
  if (std::isfinite(g)) {
    for (std::size_t i = 0; i < n; ++i) {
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
  float m = 0.0f;
  for (const float x : values) {
    if (x > m) m = x;
  }
  if (!(m > 0.0f) || !std::isfinite(m)) {
    std::fill_n(out.begin(), n, std::uint16_t{0});
    return 0.0f;
  }
  // s is at least sqrt of the smallest subnormal, so h stays finite.
  const float s = std::sqrt(m);
  const float h = kUnsignedMax / s;
  for (std::size_t i = 0; i < n; ++i) {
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

void unpack_signed(std::span<const std::int16_t> codes, float scale, std::span<float> out) {
  const std::size_t n = std::min(codes.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(codes[i]) * scale;
}

void unpack_unsigned(std::span<const std::uint16_t> codes, float scale, std::span<float> out) {
  const std::size_t n = std::min(codes.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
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

Scratch::Scratch(std::size_t len) : pool_(&SCRATCH) {
  ScratchPool& pool = SCRATCH;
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
  ScratchPool& pool = SCRATCH;
  PLO_CHECK(pool_ == &pool);
  PLO_CHECK(pool.lent > 0 && pool.stack.size() < pool.stack.capacity());
  --pool.lent;
  pool.stack.push_back(std::move(buf_));
}

std::size_t scratch_pool_size() { return SCRATCH.stack.size(); }

}  // namespace plo::packed
