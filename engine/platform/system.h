#pragma once
// What the engine asks of the operating system: processes, processor and memory counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::platform {

// This process's id.
long process_id();

// Whether a process with id `pid` (> 0) runs (one of another user's counts too).
bool process_alive(long pid);

// The value of the environment variable `name`; nullopt when it is not set.
std::optional<std::string> environment(const char* name);

// 64 bits from the system's random source (for names no other process
// should draw too, never for the solver's sampling).
std::uint64_t random_bits();

// Logical processors this process may run on (from the affinity mask); at least 1.
unsigned logical_cores();

struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  // What this process can still take: the smallest of the machine's available
  // memory, the room left under its address-space limit (RLIMIT_AS) and the
  // room left under its control group's memory limit. Every memory budget of
  // the engine is checked against it.
  std::uint64_t available_bytes = 0;
  // The room left under the address-space limit alone (at least 1, like the
  // figure above); nullopt when there is no such limit. What reserves address
  // space without taking memory is checked against this only.
  std::optional<std::uint64_t> address_room_bytes;
};

// Both figures are 0 when the machine's figures cannot be read.
MemoryStatus memory_status();

// Whether `bytes` of address space can be mapped now: reserved (no memory
// is committed) and given back at once. Unlike the figures above, this asks
// the kernel itself, so it holds under any limit it enforces.
bool address_space_free(std::uint64_t bytes);

// How many heaps (arenas) glibc's malloc has made besides the main one: one
// for each thread that has allocated, up to its limit, and kept for the life
// of the process. nullopt when the C library does not tell.
std::optional<unsigned> thread_heaps();

// ---- The pieces, for tests ----

// The room under an address-space limit: limit less the bytes mapped
// (VmSize), 0 when none is left; nullopt when unlimited.
std::optional<std::uint64_t> address_room(std::uint64_t limit, bool unlimited, std::uint64_t mapped);

// The room under one control group's limit: its limit ("max" or bytes, from
// memory.max or memory.limit_in_bytes) less what it holds (memory.current or
// memory.usage_in_bytes) apart from the page cache it can drop
// (inactive_file of memory.stat); nullopt when the group has no limit or a
// figure cannot be read.
std::optional<std::uint64_t> group_room(std::string_view limit, std::string_view usage, std::string_view stat);

// The memory control group of this process from /proc/self/cgroup: the path
// of the unified ("0::") line, or of the v1 line naming the memory
// controller; `v2` tells which.
struct GroupPath {
  std::string_view path;
  bool v2 = false;
};
std::optional<GroupPath> memory_group(std::string_view proc_self_cgroup);

}  // namespace engine::platform
