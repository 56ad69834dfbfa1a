#pragma once
// The memory budget of the preflop and three-way services: what the process
// can still take, and the sentence that refuses a solve beyond it.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The platform's figure (the machine's free memory within the process's
// limits); 0 when unknown, which refuses nothing. Given the pool's thread
// count, it is the room left for a solve walked on that many threads: under
// an address-space limit, less the C library heaps its worker threads will
// reserve (see kThreadHeapBytes).
std::uint64_t available_memory(unsigned threads = 1);

// The address space glibc's malloc reserves at once for a thread's own heap
// (its arena: HEAP_MAX_SIZE, 64 MiB on 64-bit systems), the first time the
// thread allocates, and keeps. It commits no memory, so only an address-space
// limit feels it; there it takes far more than the thread's working memory,
// and a pool worker (the request thread uses the main heap) makes its heap in
// the first walk, after the create's check, so the check counts the heaps
// still to come. Making a heap, the first of a thread or a further one when
// the last is full, maps twice the size for a moment to align it; when that
// fails the thread's allocations each take pages of their own and soon run
// out, so the check leaves room for one heap more.
inline constexpr std::uint64_t kThreadHeapBytes = std::uint64_t{64} << 20;

// The heaps `threads` pool threads may still reserve: one for each worker, up
// to glibc's limit of eight heaps a processor (the main heap among them), past
// which workers share; less the heaps `made` already, whose room the process's
// mapped size counts; and one more for the moment a heap is made.
std::uint64_t thread_heap_bytes(unsigned threads, unsigned made);

// Under an address-space limit, the heaps `threads` pool threads may still
// reserve take room a spot cannot have; a refusal that leaves the user
// wondering where the room went names them: " Under this engine's
// address-space limit, its N solver threads keep X GB of it for their heaps;
// fewer threads leave that room to the solve." Empty without such a limit or
// without heaps to come.
std::string thread_heaps_note(unsigned threads);

// Caps `available_memory()` at `bytes` for the rest of the process (0 lifts
// the cap). For fuzz targets and tests: a sanitized process cannot start under
// an address-space limit small enough to refuse creates, so it sets one here.
void cap_available_memory(std::uint64_t bytes);

// Whether `needed` bytes fit in `available` (an unknown 0 fits everything).
inline bool fits(std::uint64_t needed, std::uint64_t available) { return available == 0 || needed <= available; }

// "{what} needs about X GB, more than the Y GB available. {advice}"; when the
// figure fitted and the system still refused the memory, "... more than the
// system would give it now. {advice}". Given the pool's thread count, the
// refusal of a figure that did not fit ends with `thread_heaps_note`.
std::string memory_refusal(std::string_view what, std::uint64_t needed, std::uint64_t available,
                           std::string_view advice, unsigned threads = 0);

}  // namespace engine
