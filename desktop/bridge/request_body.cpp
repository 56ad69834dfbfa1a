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

std::vector<std::uint8_t> read_request_body(const ReadPiece& read) {
  std::vector<std::uint8_t> body(kHeaderBytes);
  body.resize(read_up_to(read, body.data(), kHeaderBytes));
  if (body.size() < kHeaderBytes) return body;

  std::uint32_t payload;
  std::memcpy(&payload, body.data() + 8, sizeof payload);
  const std::size_t announced = kHeaderBytes + std::size_t{payload};
  try {
    // Address space only: pages are touched as bytes arrive, so a header
    // announcing more than is sent costs no memory.
    body.reserve(std::min(announced, kMostReservedBody));
  } catch (const std::bad_alloc&) {
    // Grown as the bytes arrive instead.
  }

  // Small requests (the solve loop's) get a small piece, kept off mmap.
  std::vector<std::uint8_t> piece(std::clamp(announced - kHeaderBytes + 1, kLeastPieceBytes, kMostPieceBytes));
  for (;;) {
    const std::ptrdiff_t n = read(piece.data(), piece.size());
    if (n <= 0) break;
    body.insert(body.end(), piece.data(), piece.data() + n);
  }
  return body;
}

}  // namespace desktop
