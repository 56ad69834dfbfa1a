#include "host/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/system.h"

namespace engine {

namespace {

std::atomic<std::uint64_t> cap{0};

std::string gigabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e9);
  return text;
}

}  // namespace

std::uint64_t available_memory() {
  const std::uint64_t system = platform::memory_status().available_bytes;
  const std::uint64_t limit = cap.load(std::memory_order_relaxed);
  if (limit == 0) return system;
  // An unknown system figure (0) would refuse nothing: the cap stands alone.
  return system == 0 ? limit : std::min(system, limit);
}

void cap_available_memory(std::uint64_t bytes) { cap.store(bytes, std::memory_order_relaxed); }

std::string memory_refusal(std::string_view what, std::uint64_t needed, std::uint64_t available,
                           std::string_view advice) {
  std::string text(what);
  text += " needs about " + gigabytes(needed) + " GB, more than the ";
  // The figure fitted but the system would not grant it (memory taken by
  // others since, or a limit it does not show).
  text += fits(needed, available) ? std::string("system would give it now. ")
                                  : gigabytes(available) + " GB available. ";
  text += advice;
  return text;
}

}  // namespace engine
