#pragma once
// Buffered reading and writing of request and answer frames on file
// descriptors (8 KiB buffers, as the desktop program expects whole answers).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>

namespace engine {

// A request's payload. A solve being opened arrives as one payload of
// hundreds of MB: it grows with `realloc`, which moves a large block's pages
// rather than copying them, and its bytes are never cleared first, since
// each is read over.
class Payload {
 public:
  Payload() = default;
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;
  ~Payload() { std::free(data_); }

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t capacity() const { return capacity_; }
  // Room for `capacity` bytes, keeping those held; false when memory is short.
  bool reserve(std::size_t capacity);
  void resize(std::size_t size) { size_ = size; }  // within the capacity
  std::uint8_t* data() { return data_; }
  void release();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

class FdReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  // Reads exactly n bytes. False on end of input or error; `error()` then
  // names the failure ("end of input" for a clean end).
  bool read_exact(void* out, std::size_t n);
  // Reads exactly n bytes into `out`, growing it as bytes arrive (at most to
  // twice what has come), so a length that promises more than ever comes does
  // not allocate it up front.
  bool read_into(Payload& out, std::size_t n);
  // Called with each new stretch of a growing payload before its bytes are
  // read into it, to take its page faults on many threads at once.
  std::function<void(std::uint8_t*, std::size_t)> prepare;
  const std::string& error() const { return error_; }

 private:
  bool fill();
  int fd_;
  std::uint8_t buf_[8192];
  std::size_t pos_ = 0, end_ = 0;
  std::string error_;
};

class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  bool write(const void* data, std::size_t n);
  bool flush();
  const std::string& error() const { return error_; }

 private:
  bool write_all(const std::uint8_t* data, std::size_t n);
  int fd_;
  std::uint8_t buf_[8192];
  std::size_t used_ = 0;
  std::string error_;
};

}  // namespace engine
