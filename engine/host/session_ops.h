#pragma once
// The switch over heads-up session operations (everything the host does not
// take itself, on the session that the request's arg names).

#include <cstdint>
#include <span>

#include "host/answer.h"
#include "sessions/session.h"

namespace engine {

// Runs on a pool thread; reads whatever the flat functions leave in that
// thread's result slot before returning.
Answer session_operation(sessions::Session& session, std::uint32_t op,
                         std::span<const std::uint8_t> payload);

}  // namespace engine
