#pragma once
// The memory budget of the preflop and three-way services: what the process
// can still take, and the sentence that refuses a solve beyond it.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The platform's figure (the machine's free memory within the process's
// limits); 0 when unknown, which refuses nothing.
std::uint64_t available_memory();

// Caps `available_memory()` at `bytes` for the rest of the process (0 lifts
// the cap). For fuzz targets and tests: a sanitized process cannot start under
// an address-space limit small enough to refuse creates, so it sets one here.
void cap_available_memory(std::uint64_t bytes);

// Whether `needed` bytes fit in `available` (an unknown 0 fits everything).
inline bool fits(std::uint64_t needed, std::uint64_t available) { return available == 0 || needed <= available; }

// "{what} needs about X GB, more than the Y GB available. {advice}"; when the
// figure fitted and the system still refused the memory, "... more than the
// system would give it now. {advice}".
std::string memory_refusal(std::string_view what, std::uint64_t needed, std::uint64_t available,
                           std::string_view advice);

}  // namespace engine
