#pragma once
// Memory taken straight from the system: mappings of zeroed pages, huge pages
// and the figures that say whether the machine offers them.

#include <cstddef>
#include <string>

namespace engine::platform {

// `bytes` of zeroed memory private to this process, in a mapping of its own
// that unmap gives back to the system; nullptr when the system refuses.
void* map_zeroed(std::size_t bytes);

// The same at an address that is a multiple of `align` (a multiple of the
// base page size), so huge pages can back the range whole; nullptr when the
// system refuses or the sizes overflow.
void* map_zeroed_aligned(std::size_t bytes, std::size_t align);

// The same from the machine's reserved huge pages (`bytes` a multiple of their
// size); nullptr when too few are free.
void* map_zeroed_huge(std::size_t bytes);

// Gives back a mapping made above (its address and length).
void unmap(void* memory, std::size_t bytes) noexcept;

// Asks the kernel to back [memory, memory + bytes) with transparent huge
// pages; `memory` starts a page. Advice only: the kernel may decline.
void advise_huge_pages(void* memory, std::size_t bytes) noexcept;

// Gives the pages the heap holds free back to the system, in every thread's
// arena. What a pool thread frees stays in its own arena, out of the reach of
// the thread that allocates next, so a large request that ends on the pool
// would otherwise stand beside the next one.
void release_free_heap() noexcept;

// The text of /proc/meminfo ("Hugepagesize:", "HugePages_Free:" and the
// rest); empty when it cannot be read.
std::string memory_info_text();

// The transparent huge-page mode as the kernel shows it, the chosen one in
// brackets ("always [madvise] never"); empty when the kernel has none.
std::string huge_page_mode_text();

}  // namespace engine::platform
