#pragma once
// Store arrays that are zero without being written twice.
//
// A value-initialising vector fills its memory with zeros that the kernel
// has just zeroed page by page on first touch, and it does so on one thread.
// `FreshVector` takes memory that is known to be zero (fresh anonymous
// mappings for large arrays, calloc for small ones) and leaves elements it
// default-constructs as they are, so sizing a new array writes nothing; the
// pages are then touched once, in parallel (`touch_pages`).
//
// Only the size given when the vector first allocates is zero: a vector that
// shrinks and grows again within its capacity keeps what it held. The stores
// size their arrays once, when they are made.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace plo {

// Zeroed memory of at least `bytes`; throws std::bad_alloc. Large blocks are
// their own mappings, marked for transparent huge pages.
void* fresh_zeroed(std::size_t bytes);
void fresh_release(void* p, std::size_t bytes) noexcept;

// Marks the whole huge pages inside [p, p + bytes) for transparent huge
// pages: touching them then takes a 512th of the page faults. Where the
// system does not offer them this changes nothing.
void advise_huge_pages(void* p, std::size_t bytes);

template <class T>
struct FreshAllocator {
  using value_type = T;
  FreshAllocator() = default;
  template <class U>
  FreshAllocator(const FreshAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(fresh_zeroed(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { fresh_release(p, n * sizeof(T)); }

  // Default construction keeps the zeros the memory came with.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const FreshAllocator<U>&) const noexcept { return true; }
};

template <class T>
using FreshVector = std::vector<T, FreshAllocator<T>>;

// One byte range of an array to be touched.
struct PageSpan {
  void* data = nullptr;
  std::size_t bytes = 0;
};

// Writes a zero into every page of `spans` (memory that holds zeros), in
// fixed pieces on the calling task arena, so that the kernel's page faults
// and page clearing run on every thread instead of on the first iteration's.
void touch_pages(std::span<const PageSpan> spans);

}  // namespace plo
