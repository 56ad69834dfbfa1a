#include "host/memory_budget.h"

#include <cstdio>

#include "platform/system.h"

namespace engine {

namespace {

std::string gigabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e9);
  return text;
}

}  // namespace

std::uint64_t available_memory() { return platform::memory_status().available_bytes; }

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
