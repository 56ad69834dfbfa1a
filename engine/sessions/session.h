#pragma once
// The flat session interface: C-style functions over a heads-up postflop
// game that leave their bytes in the calling thread's result slot
// (core/result_slot.h). Status convention: 0 or more is a result, -1 means a
// sentence waits in the slot.

#include <cstddef>
#include <cstdint>

namespace engine::sessions {

// One heads-up postflop game behind a handle.
struct Session;

// Builds a session from a spot description (UTF-8 JSON). Null on refusal,
// with the sentence in the slot.
Session* session_new(const std::uint8_t* bytes, std::size_t length);
void session_free(Session* session);

}  // namespace engine::sessions
