/*
 * Checks the mapping functions against the kernel's own view. Each mapping is read for zeroes,
 * written at its last byte, unmapped, and then probed with mincore to show that its first page is
 * gone. Requests that cannot be met must come back null.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace engine::platform {
namespace {

std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// mincore fails with ENOMEM when the page is not mapped, and any other outcome counts as mapped.
// It takes only page-aligned addresses, so the mask rounds down, which works because the page size
// is a power of two.
bool mapped(const void* at) {
  unsigned char resident = 0;
  void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(page() - 1));
  return mincore(start, page(), &resident) == 0 || errno != ENOMEM;
}

TEST(PlatformMemory, AlignedMappingsStartOnTheirAlignmentAreZeroedAndGiveBackTheirEnds) {
  struct Case {
    std::size_t bytes;
    std::size_t align;
  };
  const std::size_t p = page();
  const std::vector<Case> cases = {
      {p, p}, {3 * p, p}, {p, std::size_t{2} << 20}, {(std::size_t{4} << 20) + 5, std::size_t{2} << 20},
      {std::size_t{1} << 20, 3 * p},  // a multiple of the page that is not a power of two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.align);
    auto* memory = static_cast<unsigned char*>(map_zeroed_aligned(c.bytes, c.align));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % c.align, 0u);
    for (std::size_t at = 0; at < c.bytes; at += p) EXPECT_EQ(memory[at], 0);
    EXPECT_EQ(memory[c.bytes - 1], 0);
    memory[0] = 1;
    memory[c.bytes - 1] = 1;
    advise_huge_pages(memory, c.bytes);
    // What was mapped beyond the range to align it went back at once.
    const std::size_t whole = (c.bytes + p - 1) / p * p;
    // With 4096-byte pages, 4 MiB + 5 bytes rounds up to 4 MiB + 4096, the first address past the
    // last page in use.
    EXPECT_FALSE(mapped(memory + whole));
    unmap(memory, c.bytes);
    EXPECT_FALSE(mapped(memory));
  }
}

TEST(PlatformMemory, MappingsTheSystemCannotMakeAreRefused) {
  EXPECT_EQ(map_zeroed_aligned(page(), 0), nullptr);
  // Rounding this size up to whole pages would wrap past zero.
  EXPECT_EQ(map_zeroed_aligned(SIZE_MAX - 10, page()), nullptr);
  // This is the largest whole multiple of the page, so rounding leaves it alone and the system
  // itself has to refuse it.
  EXPECT_EQ(map_zeroed(SIZE_MAX - page() + 1), nullptr);
}

TEST(PlatformMemory, PlainMappingsAreZeroedAndGoBack) {
  const std::size_t bytes = std::size_t{1} << 20;
  auto* memory = static_cast<unsigned char*>(map_zeroed(bytes));
  ASSERT_NE(memory, nullptr);
  for (std::size_t at = 0; at < bytes; at += page()) EXPECT_EQ(memory[at], 0);
  memory[bytes - 1] = 7;
  unmap(memory, bytes);
  EXPECT_FALSE(mapped(memory));
  unmap(nullptr, bytes);  // nothing to give back
}

TEST(PlatformMemory, TheMachinesFiguresAreItsOwnText) {
  EXPECT_NE(memory_info_text().find("MemTotal:"), std::string::npos);
  const std::string mode = huge_page_mode_text();
  if (!mode.empty()) {
    EXPECT_NE(mode.find('['), std::string::npos) << mode;
  }
}

}  // namespace
}  // namespace engine::platform
