#pragma once
// Little-endian reader over a request payload. Every read checks the bounds
// first; a read past the end fails and leaves the position unchanged.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace engine {

class Args {
 public:
  explicit Args(std::span<const std::uint8_t> payload) : data_(payload) {}

  std::optional<std::uint32_t> u32() {
    if (remaining() < 4) return std::nullopt;
    std::uint32_t v;
    std::memcpy(&v, data_.data() + pos_, 4);
    pos_ += 4;
    return v;
  }
  std::optional<float> f32() {
    auto bits = u32();
    if (!bits) return std::nullopt;
    float v;
    std::memcpy(&v, &*bits, 4);
    return v;
  }
  // u32 count n, then n signed 32-bit steps (action index, or -(card+1)).
  std::optional<std::vector<std::int32_t>> path() { return counted<std::int32_t>(); }
  // u32 count n, then n f32 values.
  std::optional<std::vector<float>> floats() { return counted<float>(); }
  // u32 count n, then n u32 hand indices.
  std::optional<std::vector<std::uint32_t>> indices() { return counted<std::uint32_t>(); }

  std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }
  std::size_t remaining() const { return data_.size() - pos_; }

 private:
  template <class T>
  std::optional<std::vector<T>> counted() {
    const std::size_t start = pos_;
    auto n = u32();
    if (!n) return std::nullopt;
    // Compare in 64 bits: n x 4 must not wrap before the bounds check.
    if (std::uint64_t{*n} * 4 > remaining()) {
      pos_ = start;
      return std::nullopt;
    }
    std::vector<T> out(*n);
    if (*n) std::memcpy(out.data(), data_.data() + pos_, std::size_t{*n} * 4);
    pos_ += std::size_t{*n} * 4;
    return out;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace engine
