#include "platform/system.h"

#include "platform/memory.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace engine::platform {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::uint64_t random_bits() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

namespace {

// A small system file whole (these are a few kilobytes at most); empty when
// it cannot be read.
std::string read_small(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return text;
  char chunk[4096];
  std::size_t got = 0;
  while (text.size() < (std::size_t{1} << 20) && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    text.append(chunk, got);
  std::fclose(f);
  return text;
}

std::optional<std::uint64_t> number(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// The value of the line "<key> <number>" of a memory.stat text, 0 when absent.
std::uint64_t stat_value(std::string_view stat, std::string_view key) {
  std::size_t at = 0;
  while (at < stat.size()) {
    std::size_t end = stat.find('\n', at);
    if (end == std::string_view::npos) end = stat.size();
    const std::string_view line = stat.substr(at, end - at);
    at = end + 1;
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ' ')
      return number(line.substr(key.size() + 1)).value_or(0);
  }
  return 0;
}

// VmSize of this process in bytes, nullopt when unknown.
std::optional<std::uint64_t> mapped_bytes() {
  const std::string statm = read_small("/proc/self/statm");
  const std::size_t space = statm.find(' ');
  if (space == std::string::npos) return std::nullopt;
  const std::optional<std::uint64_t> pages = number(std::string_view(statm).substr(0, space));
  const long page = sysconf(_SC_PAGESIZE);
  if (!pages || page <= 0) return std::nullopt;
  return *pages * static_cast<std::uint64_t>(page);
}

std::optional<std::uint64_t> process_address_room() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::optional<std::uint64_t> mapped = mapped_bytes();
  if (!mapped) return std::nullopt;
  return address_room(limit.rlim_cur, false, *mapped);
}

// The least room under the limits of this process's memory control group and
// of every group above it.
std::optional<std::uint64_t> process_group_room() {
  const std::string self = read_small("/proc/self/cgroup");
  const std::optional<GroupPath> group = memory_group(self);
  if (!group) return std::nullopt;
  const std::string mount = group->v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
  const char* limit_file = group->v2 ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usage_file = group->v2 ? "/memory.current" : "/memory.usage_in_bytes";
  std::optional<std::uint64_t> least;
  // Inside a container the path names a group of the host, which the
  // container sees as its mount point: the walk up reaches it either way.
  std::string dir = mount + std::string(group->path);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  for (int depth = 0; depth < 64; ++depth) {
    const std::string limit = read_small(dir + limit_file);
    if (!limit.empty()) {
      const std::optional<std::uint64_t> room =
          group_room(limit, read_small(dir + usage_file), read_small(dir + "/memory.stat"));
      if (room) least = least ? std::min(*least, *room) : *room;
    }
    if (dir.size() <= mount.size()) break;
    dir.resize(dir.find_last_of('/'));
  }
  return least;
}

}  // namespace

long process_id() { return static_cast<long>(::getpid()); }

// Signal 0 only asks whether the process is there; EPERM means it is, but
// belongs to someone else.
bool process_alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

unsigned logical_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

std::optional<std::uint64_t> address_room(std::uint64_t limit, bool unlimited, std::uint64_t mapped) {
  if (unlimited) return std::nullopt;
  return limit > mapped ? limit - mapped : 0;
}

std::optional<std::uint64_t> group_room(std::string_view limit, std::string_view usage, std::string_view stat) {
  const std::optional<std::uint64_t> max = number(limit);
  if (!max) return std::nullopt;  // "max": no limit
  // cgroup v1 writes "no limit" as the largest page-aligned i64.
  if (*max >= (std::uint64_t{1} << 62)) return std::nullopt;
  const std::optional<std::uint64_t> used = number(usage);
  if (!used) return std::nullopt;
  // v1 counts the group's subgroups in the total_ lines; v2 has only the plain one.
  std::uint64_t droppable = stat_value(stat, "total_inactive_file");
  if (droppable == 0) droppable = stat_value(stat, "inactive_file");
  const std::uint64_t held = *used > droppable ? *used - droppable : 0;
  return *max > held ? *max - held : 0;
}

std::optional<GroupPath> memory_group(std::string_view text) {
  std::optional<GroupPath> unified;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || path.front() != '/' || path.find("/..") != std::string_view::npos) continue;
    if (line.substr(0, first) == "0" && controllers.empty()) {
      unified = GroupPath{path, true};
      continue;
    }
    // A v1 hierarchy holds the memory controller: it, not the unified one, limits memory.
    std::string_view rest = controllers;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      if (rest.substr(0, comma) == "memory") return GroupPath{path, false};
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return unified;
}

MemoryStatus memory_status() {
  MemoryStatus status;
  const std::string meminfo = read_small("/proc/meminfo");
  bool have_total = false, have_available = false;
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string::npos) end = meminfo.size();
    const std::string line = meminfo.substr(at, end - at);
    at = end + 1;
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &kib) == 1) {
      status.total_bytes = kib * 1024;
      have_total = true;
    } else if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) {
      status.available_bytes = kib * 1024;
      have_available = true;
    }
  }
  if (!have_total || !have_available) return MemoryStatus{};
  // A limit that leaves no room still reads as 1 byte: 0 means "unknown" to
  // the budgets, which then refuse nothing.
  if (const std::optional<std::uint64_t> room = process_address_room()) {
    status.address_room_bytes = std::max<std::uint64_t>(*room, 1);
    status.available_bytes = std::min(status.available_bytes, *status.address_room_bytes);
  }
  if (const std::optional<std::uint64_t> room = process_group_room())
    status.available_bytes = std::min(status.available_bytes, std::max<std::uint64_t>(*room, 1));
  return status;
}

std::optional<unsigned> thread_heaps() {
  // malloc_info writes one <heap nr="..."> element an arena, the main one first.
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* f = ::open_memstream(&text, &size);
  if (!f) return std::nullopt;
  const int written = ::malloc_info(0, f);
  std::fclose(f);
  unsigned heaps = 0;
  if (written == 0 && text) {
    const std::string_view info(text, size);
    for (std::size_t at = info.find("<heap nr="); at != std::string_view::npos; at = info.find("<heap nr=", at + 1))
      ++heaps;
  }
  std::free(text);
  if (heaps == 0) return std::nullopt;
  return heaps - 1;
}

bool address_space_free(std::uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > std::numeric_limits<std::size_t>::max()) return false;
  void* at = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                    -1, 0);
  if (at == MAP_FAILED) return false;
  ::munmap(at, static_cast<std::size_t>(bytes));
  return true;
}

// The texts the huge-page decision reads, by the same small-file reader.
std::string memory_info_text() { return read_small("/proc/meminfo"); }

std::string huge_page_mode_text() { return read_small("/sys/kernel/mm/transparent_hugepage/enabled"); }

}  // namespace engine::platform
