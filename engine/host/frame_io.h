#pragma once
// Buffered reading and writing of request and answer frames on file
// descriptors (8 KiB buffers, as the desktop program expects whole answers).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class FdReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  // Reads exactly n bytes. False on end of input or error; `error()` then
  // names the failure ("end of input" for a clean end).
  bool read_exact(void* out, std::size_t n);
  // Reads exactly n bytes into `out`, growing it as bytes arrive, so a
  // length that promises more than ever comes does not allocate it up front.
  bool read_into(std::vector<std::uint8_t>& out, std::size_t n);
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
