// The engine's request stream as the desktop program (or anything on its
// standard input) sends it: frames of a 12-byte header and the payload its
// length announces, read with the request loop's reader from a file
// descriptor. Each payload must come back as the bytes that followed its
// header, and a length that promises more than the input holds must never
// grow the payload past twice what arrived (or its first 1 MiB).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/frame_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("frames", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t at = 0; at < size;) {
    const ssize_t put = write(fd, data + at, size - at);
    if (put <= 0) __builtin_trap();
    at += static_cast<std::size_t>(put);
  }
  lseek(fd, 0, SEEK_SET);

  engine::FdReader in(fd);
  // As the request loop does: each new stretch is touched before it is read into.
  in.prepare = [](std::uint8_t* p, std::size_t n) { std::memset(p, 0, n); };
  engine::Payload payload;
  std::size_t offset = 0;
  for (;;) {
    std::uint8_t header[12];
    if (!in.read_exact(header, sizeof header)) break;
    offset += sizeof header;
    std::uint32_t len;
    std::memcpy(&len, header + 8, 4);
    const std::size_t left = size - offset;
    if (!in.read_into(payload, len)) {
      if (len <= left) __builtin_trap();  // the bytes were there
      if (payload.capacity() > std::max<std::size_t>(std::size_t{1} << 20, 2 * left)) __builtin_trap();
      break;
    }
    if (len > left || payload.bytes().size() != len) __builtin_trap();
    if (len > 0 && std::memcmp(payload.bytes().data(), data + offset, len) != 0) __builtin_trap();
    offset += len;
  }
  close(fd);
  return 0;
}
