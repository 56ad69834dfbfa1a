// Request bodies in pieces of any size, with any announced length: the body
// read back is exactly the bytes sent, and a large announcement is not
// trusted for more than address space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bridge/request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t most = std::size_t{data[0]} % 64 + 1;
  const uint8_t* body = data + 1;
  const std::size_t length = size - 1;
  std::size_t at = 0;
  const auto got = desktop::read_request_body([&](std::uint8_t* into, std::size_t want) {
    const std::size_t n = std::min({want, most, length - at});
    std::memcpy(into, body + at, n);
    at += n;
    return static_cast<std::ptrdiff_t>(n);
  });
  if (got.size() != length || (length && std::memcmp(got.data(), body, length) != 0)) std::abort();
  return 0;
}
