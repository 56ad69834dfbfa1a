#pragma once
// Reading a request body that the web view hands over as a stream of pieces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace desktop {

// Fills `into` with up to `size` bytes and returns how many; 0 at the end,
// negative on a failure (which also ends the body).
using ReadPiece = std::function<std::ptrdiff_t(std::uint8_t* into, std::size_t size)>;

// The most bytes a body may hold, given its first 12 bytes (fewer when the
// whole body is shorter).
using MostBytes = std::function<std::size_t(std::span<const std::uint8_t> head)>;

// The most room taken ahead on the word of a frame header. A header may
// announce up to 4 GiB; a body larger than this still arrives whole, by growth.
inline constexpr std::size_t kMostReservedBody = std::size_t{1} << 30;

struct RequestBody {
  std::vector<std::uint8_t> bytes;
  // More arrived than `most` allows: `bytes` holds only the first `most` + 1
  // and the rest was never read.
  bool too_large = false;
};

// Reads the whole body, or stops one byte past `most`. A frame's 12-byte
// header announces its payload length, so the room for the whole frame is
// taken once up front (a body of hundreds of megabytes grown piece by piece
// is copied over and over). The announced length is only a hint: the body is
// read to its end whatever it says, and the caller checks the frame.
RequestBody read_request_body(const ReadPiece& read, const MostBytes& most);

}  // namespace desktop
