/*
 * Takes memory from the kernel as private anonymous mappings, which start zeroed, and turns
 * MAP_FAILED into nullptr so that callers test for one value. The caller keeps the length, since
 * unmap needs it along with the address.
 */
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace engine::platform {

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
  // Rounds up to the next multiple. For 2 MiB at 2 MiB alignment with start 0x1001000, aligned is
  // 0x1200000, head 0x1ff000 and tail 0x1000.
  const std::uintptr_t aligned = (start + align - 1) / align * align;
  const std::size_t head = aligned - start;
  const std::size_t tail = length - head - bytes;
  // munmap refuses a length of 0, which head has when the mapping already starts aligned.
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

// The 0 asks for no spare room to be kept at the top of the heap.
void release_free_heap() noexcept { malloc_trim(0); }

void advise_huge_pages(void* memory, std::size_t bytes) noexcept {
  if (bytes > 0) madvise(memory, bytes, MADV_HUGEPAGE);
}

}  // namespace engine::platform
