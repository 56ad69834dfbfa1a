#include "bridge/request_body.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace desktop {

namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kLeastPieceBytes = std::size_t{1} << 16;
constexpr std::size_t kMostPieceBytes = std::size_t{1} << 20;

// Reads until `size` bytes or the end; returns how many arrived.
std::size_t read_up_to(const ReadPiece& read, std::uint8_t* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::ptrdiff_t n = read(into + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

RequestBody read_request_body(const ReadPiece& read, const MostBytes& most) {
  RequestBody out;
  std::vector<std::uint8_t>& body = out.bytes;
  body.resize(kHeaderBytes);
  body.resize(read_up_to(read, body.data(), kHeaderBytes));
  // One byte past the limit tells a body that is too large from one that
  // just fits, and nothing more of it is read.
  const std::size_t limit = std::max(most(body), body.size());
  const std::size_t stop = limit == SIZE_MAX ? limit : limit + 1;
  if (body.size() < kHeaderBytes) return out;

  std::uint32_t payload;
  std::memcpy(&payload, body.data() + 8, sizeof payload);
  const std::size_t announced = kHeaderBytes + std::size_t{payload};
  try {
    // Address space only: pages are touched as bytes arrive, so a header
    // announcing more than is sent costs no memory.
    body.reserve(std::min({announced, limit, kMostReservedBody}));
  } catch (const std::bad_alloc&) {
    // Grown as the bytes arrive instead.
  }

  // Small requests (the solve loop's) get a small piece, kept off mmap.
  std::vector<std::uint8_t> piece(std::clamp(announced - kHeaderBytes + 1, kLeastPieceBytes, kMostPieceBytes));
  while (body.size() < stop) {
    const std::ptrdiff_t n = read(piece.data(), std::min(piece.size(), stop - body.size()));
    if (n <= 0) break;
    body.insert(body.end(), piece.data(), piece.data() + n);
  }
  out.too_large = body.size() > limit;
  return out;
}

}  // namespace desktop
