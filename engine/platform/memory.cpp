#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace engine::platform {
namespace {

// Both files are a few kilobytes; at most 1 MiB is read whatever they claim.
std::string read_small_file(const char* path) {
  std::FILE* f = std::fopen(path, "re");
  if (!f) return {};
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while (text.size() < (std::size_t{1} << 20) && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    text.append(chunk, got);
  std::fclose(f);
  return text;
}

}  // namespace

void* map_zeroed(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void* map_zeroed_aligned(std::size_t bytes, std::size_t align) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (align == 0 || bytes > SIZE_MAX - align - page) return nullptr;
  // Map one alignment more than asked, then give back the ends around the
  // aligned range, which ends on a whole page (munmap takes no other start).
  bytes = (bytes + page - 1) / page * page;
  const std::size_t length = bytes + align;
  void* p = map_zeroed(length);
  if (p == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + align - 1) / align * align;
  const std::size_t head = aligned - start;
  const std::size_t tail = length - head - bytes;
  if (head) munmap(p, head);
  if (tail) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<void*>(aligned);
}

void* map_zeroed_huge(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void unmap(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr) munmap(memory, bytes);
}

void advise_huge_pages(void* memory, std::size_t bytes) noexcept {
  if (bytes > 0) madvise(memory, bytes, MADV_HUGEPAGE);
}

std::string memory_info_text() { return read_small_file("/proc/meminfo"); }

std::string huge_page_mode_text() { return read_small_file("/sys/kernel/mm/transparent_hugepage/enabled"); }

}  // namespace engine::platform
