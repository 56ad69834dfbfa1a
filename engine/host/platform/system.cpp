/*
 * Asks Linux how many processors this process may use and how much memory is free, with a fallback
 * value in place of an error.
 */
#include "host/platform/system.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace engine::platform {

unsigned logical_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts first: a process pinned to 4 of 16 processors gets 4, where the
  // online count below would say 16.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

MemoryStatus memory_status() {
  MemoryStatus status;
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return status;
  char line[256];
  bool have_total = false, have_available = false;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) {
      status.total_bytes = kib * 1024;
      have_total = true;
    } else if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      status.available_bytes = kib * 1024;
      have_available = true;
    }
  }
  std::fclose(f);
  // One figure without the other is discarded, so callers get both or the defaults.
  if (!have_total || !have_available) return MemoryStatus{};
  return status;
}

}  // namespace engine::platform
