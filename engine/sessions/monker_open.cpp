/*
 * Passes the caller's bytes, a budget and the memory available now to the monker opener, and
 * leaves its answer (return 0) or error sentence (return -1) in the result slot.
 */
#include "sessions/session.h"

#include <string_view>

#include "core/formats/monker/monker.h"
#include "core/result_slot.h"
#include "platform/system.h"

extern "C" std::int32_t monker_open(const std::uint8_t* bytes, std::uint64_t length, double budget_mb) {
  const plo::monker::ByteView file(bytes, static_cast<std::size_t>(length));
  auto answer = plo::monker::open(file, budget_mb, engine::platform::memory_status().available_bytes);
  if (!answer) {
    plo::abi::set_owned(std::string_view(answer.error()));
    return -1;
  }
  plo::abi::set_owned(std::move(answer).value());
  return 0;
}
