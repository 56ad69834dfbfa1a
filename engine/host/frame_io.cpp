/*
 * Moves bytes between file descriptors and memory through fixed buffers, so that small header
 * fields do not each cost a system call. Reads drain the buffer before touching the descriptor
 * again, and writes flush it before sending a large block directly; both keep the stream in order.
 * A payload grows in stretches as its bytes arrive. Failures return false and leave their reason
 * in `error_`.
 */
#include "host/frame_io.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace engine {

bool FdReader::fill() {
  const platform::Transfer got = platform::read_some(fd_, buf_, sizeof buf_);
  if (got.bytes > 0) {
    pos_ = 0;
    end_ = got.bytes;
    return true;
  }
  error_ = got.error == 0 ? "end of input" : std::string("reading standard input failed: ") + std::strerror(got.error);
  return false;
}

bool Payload::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // On failure `realloc` leaves the old block alone, so `data_` and `capacity_` still describe it
  // and the destructor can free it.
  void* grown = std::realloc(data_, capacity);
  if (!grown) return false;
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

void Payload::release() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool FdReader::read_exact(void* out, std::size_t n) {
  auto* dst = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    if (pos_ == end_) {
      // A large read skips the buffer: one system call per pipe's worth
      // instead of one per 8 KiB, and no second copy.
      if (n >= sizeof buf_) {
        const platform::Transfer got = platform::read_some(fd_, dst, n);
        if (got.bytes > 0) {
          dst += got.bytes;
          n -= got.bytes;
          continue;
        }
        error_ = got.error == 0 ? "end of input"
                                : std::string("reading standard input failed: ") + std::strerror(got.error);
        return false;
      }
      if (!fill()) return false;
    }
    const std::size_t take = std::min(n, end_ - pos_);
    std::memcpy(dst, buf_ + pos_, take);
    pos_ += take;
    dst += take;
    n -= take;
  }
  return true;
}

bool FdReader::read_into(Payload& out, std::size_t n) {
  constexpr std::size_t kFirst = std::size_t{1} << 20;
  out.resize(0);
  for (std::size_t at = 0; at < n;) {
    // With n = 5 MiB, `upto` runs 1, 2, 4, 5 MiB: each stretch is asked for only once the one
    // before it has fully arrived.
    const std::size_t upto = std::min(n, std::max(kFirst, 2 * at));
    if (!out.reserve(upto)) {
      error_ = "the request's payload does not fit in memory";
      return false;
    }
    if (prepare && upto - at >= kFirst) prepare(out.data() + at, upto - at);
    if (!read_exact(out.data() + at, upto - at)) {
      // Matches the exact text set by `fill` and `read_exact`, so those literals must change
      // together.
      if (error_ == "end of input") error_ = "the request's payload was cut short by the end of input";
      return false;
    }
    at = upto;
    out.resize(at);
  }
  return true;
}

bool FdWriter::write_all(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const platform::Transfer put = platform::write_some(fd_, data, n);
    if (put.error != 0) {
      error_ = std::string("writing standard output failed: ") + std::strerror(put.error);
      return false;
    }
    data += put.bytes;
    n -= put.bytes;
  }
  return true;
}

bool FdWriter::write(const void* data, std::size_t n) {
  if (n == 0) return true;
  const auto* src = static_cast<const std::uint8_t*>(data);
  // With 8000 bytes held, 300 more do not fit in 8192: the 8000 go out first, then the 300 start
  // the buffer afresh.
  if (used_ + n > sizeof buf_) {
    if (!flush()) return false;
    if (n >= sizeof buf_) return write_all(src, n);
  }
  std::memcpy(buf_ + used_, src, n);
  used_ += n;
  return true;
}

bool FdWriter::flush() {
  const std::size_t n = used_;
  // Emptied before the write, so the held bytes are dropped even if it fails.
  used_ = 0;
  return write_all(buf_, n);
}

}  // namespace engine
