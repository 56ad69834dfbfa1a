#pragma once
// Counts the calling thread's calls of operator new while a test asks for it:
// the check that a warm loop allocates nothing. The test binary's operator
// new is replaced once, in allocations.cpp.

#include <cstddef>

namespace plo::testing {

// Counts from its making until it goes, on the thread that made it.
class CountedAllocations {
 public:
  CountedAllocations();
  ~CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  std::size_t seen() const;
};

}  // namespace plo::testing
