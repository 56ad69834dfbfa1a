#include "sessions/session.h"

#include "core/result_slot.h"

namespace engine::sessions {

struct Session {};

Session* session_new(const std::uint8_t*, std::size_t) {
  plo::abi::set_owned(std::string_view("This engine cannot build heads-up postflop spots yet."));
  return nullptr;
}

void session_free(Session* session) { delete session; }

}  // namespace engine::sessions
