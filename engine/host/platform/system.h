#pragma once
// What the engine asks of the operating system: processor and memory counts.

#include <cstdint>

namespace engine::platform {

// Logical processors this process may run on (from the affinity mask); at least 1.
unsigned logical_cores();

struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

// Both figures are 0 when the query fails.
MemoryStatus memory_status();

}  // namespace engine::platform
