/*
 * Replaces the global operator new with a malloc wrapper that bumps a thread-local counter while a
 * CountedAllocations object has counting switched on for that thread.
 */
#include "allocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  // malloc(0) may return null, which would look like a failure and throw.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace plo::testing {

CountedAllocations::CountedAllocations() {
  allocations = 0;
  counting = true;
}

CountedAllocations::~CountedAllocations() { counting = false; }

std::size_t CountedAllocations::seen() const { return allocations; }

}  // namespace plo::testing
