#include "core/solver/fresh.h"

#include <cstdlib>

#include <tbb/parallel_for.h>

#include "platform/memory.h"

namespace plo {

namespace {

// From this size an array gets a mapping of its own: fresh pages are zero,
// and the mapping goes back to the system when the array is freed.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Each task touches at most this much, so small and large arrays alike are
// spread over the pool.
constexpr std::size_t kTouchPiece = std::size_t{4} << 20;

}  // namespace

void* fresh_zeroed(std::size_t bytes) {
  if (bytes < kMappedFrom) {
    void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = engine::platform::map_zeroed(bytes);
  if (p == nullptr) throw std::bad_alloc();
  advise_huge_pages(p, bytes);
  return p;
}

void advise_huge_pages(void* p, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > aligned) engine::platform::advise_huge_pages(reinterpret_cast<void*>(aligned), end - aligned);
}

void fresh_release(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kMappedFrom) {
    std::free(p);
    return;
  }
  engine::platform::unmap(p, bytes);
}

void touch_pages(std::span<const PageSpan> spans) {
  struct Piece {
    char* data;
    std::size_t bytes;
  };
  std::vector<Piece> pieces;
  for (const PageSpan& s : spans)
    for (std::size_t at = 0; at < s.bytes; at += kTouchPiece)
      pieces.push_back({static_cast<char*>(s.data) + at, std::min(kTouchPiece, s.bytes - at)});
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
    volatile char* p = pieces[i].data;
    // The first byte of a piece may share its page with the end of the one
    // before; a zero written over a zero is harmless either way.
    for (std::size_t at = 0; at < pieces[i].bytes; at += kPage) p[at] = 0;
    p[pieces[i].bytes - 1] = 0;
  });
}

}  // namespace plo
