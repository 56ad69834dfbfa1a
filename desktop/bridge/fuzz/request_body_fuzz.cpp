// Request bodies in pieces of any size, with any announced length and any
// limit: the body read back is exactly the bytes sent when they fit the
// limit, else exactly one byte past it with nothing more taken from the
// stream; a large announcement is not trusted for more than address space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "bridge/request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t most = std::size_t{data[0]} % 64 + 1;
  // 255 is no limit at all; else a limit of up to 254 bytes.
  const std::size_t limit = data[1] == 255 ? SIZE_MAX : data[1];
  const uint8_t* body = data + 2;
  const std::size_t length = size - 2;
  std::size_t at = 0;
  const desktop::RequestBody got = desktop::read_request_body(
      [&](std::uint8_t* into, std::size_t want) {
        const std::size_t n = std::min({want, most, length - at});
        std::memcpy(into, body + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      [&](std::span<const std::uint8_t> head) {
        if (head.size() != std::min<std::size_t>(length, 12) ||
            (!head.empty() && std::memcmp(head.data(), body, head.size()) != 0))
          std::abort();
        return limit;
      });
  // The header is always read whole, whatever the limit.
  const std::size_t allowed = std::max(limit, std::min<std::size_t>(length, 12));
  const std::size_t kept = length <= allowed ? length : allowed + 1;
  if (got.too_large != (length > allowed) || got.bytes.size() != kept || at != kept ||
      (kept && std::memcmp(got.bytes.data(), body, kept) != 0))
    std::abort();
  return 0;
}
