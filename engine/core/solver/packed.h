#pragma once
// The packed 16-bit form of a decision store and the per-thread row buffers
// used to decode and re-encode it.
//
// A packed row is the `rows` entries of one (block, action) pair. Regrets are
// stored as i16 codes with a linear scale (value = code x scale); strategy
// sums as u16 codes of their square root (value = (code x scale)^2), which
// keeps relative precision for the small sums of rarely played actions.
// Every row carries its own two scales, so rows of very different magnitude
// do not share precision.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/solver/fresh.h"

namespace plo::packed {

// The arrays of a packed store. With B blocks and A actions:
// regrets16 and sums16 hold one code per entry (block, action, row order);
// scales holds 2 x B x A floats, per block the A regret scales followed by
// the A sum scales. The code arrays, the bulk of a game's memory, come
// zeroed from fresh pages (`FreshVector`).
struct Arrays {
  FreshVector<std::int16_t> regrets16;
  FreshVector<std::uint16_t> sums16;
  std::vector<float> scales;
};

// Encodes one regret row; returns its scale. Codes lie in -32,767..32,767.
// A row whose largest magnitude is 0, infinite or NaN encodes as all zeros
// with scale 0. Writes min(values.size(), out.size()) codes.
float pack_signed(std::span<const float> values, std::span<std::int16_t> out);

// Encodes one strategy-sum row; returns its scale. Negative and NaN entries
// encode as 0. A row whose maximum is not above 0, or is infinite, encodes as
// all zeros with scale 0. Writes min(values.size(), out.size()) codes.
float pack_unsigned(std::span<const float> values, std::span<std::uint16_t> out);

// Row decoders: out[i] = codes[i] x scale, and (codes[i] x scale)^2.
// Decode min(codes.size(), out.size()) entries.
void unpack_signed(std::span<const std::int16_t> codes, float scale, std::span<float> out);
void unpack_unsigned(std::span<const std::uint16_t> codes, float scale, std::span<float> out);

// Decodes a whole packed store into 32-bit regrets and sums, both as long as
// the code arrays.
void unpack_all(std::uint64_t actions, std::uint64_t rows, const Arrays& packed,
                std::span<float> regrets, std::span<float> sums);

// A zero-filled f32 buffer lent by the calling thread's pool (`SCRATCH`).
// The pool is a stack of buffers that are never freed while the thread lives,
// so after warm-up taking a buffer allocates nothing. Leases may nest: a task
// that the work-stealing pool runs while an outer lease on the same thread is
// held simply takes another buffer. The lease gives the buffer back when it
// ends; it must end on the thread that took it.
class Scratch {
 public:
  explicit Scratch(std::size_t len);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::span<float> span() { return {buf_.data(), buf_.size()}; }
  float* data() { return buf_.data(); }
  std::size_t size() const { return buf_.size(); }
  float& operator[](std::size_t i) { return buf_[i]; }

 private:
  std::vector<float> buf_;
  const void* pool_;  // the lending thread's pool, to catch a cross-thread return
};

// Buffers resting in the calling thread's pool (not counting lent ones).
std::size_t scratch_pool_size();

}  // namespace plo::packed
