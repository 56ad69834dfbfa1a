#include "host/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "core/gigabytes.h"
#include "platform/system.h"

namespace engine {

namespace {

std::atomic<std::uint64_t> cap{0};

}  // namespace

std::uint64_t thread_heap_bytes(unsigned threads, unsigned made) {
  if (threads < 2) return 0;
  const std::uint64_t limit = std::uint64_t{8} * platform::logical_cores() - 1;
  const std::uint64_t heaps = std::min<std::uint64_t>(threads - 1, limit);
  return ((heaps > made ? heaps - made : 0) + 1) * kThreadHeapBytes;
}

namespace {

// The heaps still to come of `threads` pool threads, and whether an
// address-space limit makes them count.
std::uint64_t heaps_to_come(unsigned threads, const platform::MemoryStatus& status) {
  if (status.available_bytes == 0 || !status.address_room_bytes) return 0;
  // A count the C library does not give leaves every worker's heap to come.
  return thread_heap_bytes(threads, platform::thread_heaps().value_or(0));
}

}  // namespace

std::uint64_t available_memory(unsigned threads) {
  const platform::MemoryStatus status = platform::memory_status();
  std::uint64_t system = status.available_bytes;
  if (const std::uint64_t heaps = heaps_to_come(threads, status); heaps != 0) {
    // At least 1, as an exhausted room reads: 0 would refuse nothing.
    const std::uint64_t room = *status.address_room_bytes > heaps ? *status.address_room_bytes - heaps : 1;
    system = std::min(system, room);
  }
  const std::uint64_t limit = cap.load(std::memory_order_relaxed);
  if (limit == 0) return system;
  // An unknown system figure (0) would refuse nothing: the cap stands alone.
  return system == 0 ? limit : std::min(system, limit);
}

void cap_available_memory(std::uint64_t bytes) { cap.store(bytes, std::memory_order_relaxed); }

std::string thread_heaps_note(unsigned threads) {
  const std::uint64_t heaps = heaps_to_come(threads, platform::memory_status());
  if (heaps == 0) return {};
  return " Under this engine's address-space limit, its " + std::to_string(threads) + " solver threads keep " +
         plo::gigabytes_apart(heaps, heaps).needed +
         " GB of it for their heaps; fewer threads leave that room to the solve.";
}

std::string memory_refusal(std::string_view what, std::uint64_t needed, std::uint64_t available,
                           std::string_view advice, unsigned threads) {
  std::string text(what);
  // The figure fitted but the system would not grant it (memory taken by
  // others since, or a limit it does not show).
  const bool fitted = fits(needed, available);
  const plo::GigabytePair figures = plo::gigabytes_apart(needed, fitted ? needed : available);
  text += " needs about " + figures.needed + " GB, more than the ";
  text += fitted ? std::string("system would give it now. ") : figures.available + " GB available. ";
  text += advice;
  if (!fitted && threads != 0) text += thread_heaps_note(threads);
  return text;
}

}  // namespace engine
