#pragma once
// Reading a request body that the web view hands over as a stream of pieces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace desktop {

// Fills `into` with up to `size` bytes and returns how many; 0 at the end,
// negative on a failure (which also ends the body).
using ReadPiece = std::function<std::ptrdiff_t(std::uint8_t* into, std::size_t size)>;

// The most room taken ahead on the word of a frame header. A header may
// announce up to 4 GiB; a body larger than this still arrives whole, by growth.
inline constexpr std::size_t kMostReservedBody = std::size_t{1} << 30;

// Reads the whole body. A frame's 12-byte header announces its payload length,
// so the room for the whole frame is taken once up front (a body of hundreds
// of megabytes grown piece by piece is copied over and over while the main
// loop waits). The announced length is only a hint: the body is read to its
// end whatever it says, and the caller checks the frame.
std::vector<std::uint8_t> read_request_body(const ReadPiece& read);

}  // namespace desktop
