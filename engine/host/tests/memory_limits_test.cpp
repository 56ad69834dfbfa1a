// The memory a process can still take: the smallest of the machine's free
// memory, the room under its address-space limit and under its control
// group's limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <latch>
#include <optional>
#include <thread>

#include "host/memory_budget.h"
#include "host/pool.h"
#include "host/preflop.h"
#include "host/threeway.h"
#include "platform/system.h"

namespace engine::platform {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MemoryLimits, AddressRoomIsTheLimitLessWhatIsMapped) {
  EXPECT_EQ(address_room(4 * kGiB, false, kGiB), 3 * kGiB);
  EXPECT_EQ(address_room(kGiB, false, 2 * kGiB), 0u);
  EXPECT_EQ(address_room(0, true, kGiB), std::nullopt);
}

TEST(MemoryLimits, GroupRoomLeavesOutDroppablePageCache) {
  struct Case {
    const char* limit;
    const char* usage;
    const char* stat;
    std::optional<std::uint64_t> room;
  };
  const Case cases[] = {
      {"max\n", "1000\n", "", std::nullopt},                                     // v2 without a limit
      {"9223372036854771712\n", "1000\n", "", std::nullopt},                     // v1 without a limit
      {"1073741824\n", "536870912\n", "anon 1\ninactive_file 268435456\n", 805306368},  // v2
      {"1073741824\n", "536870912\n", "inactive_file 1\ntotal_inactive_file 268435456\n", 805306368},  // v1
      {"1073741824\n", "2147483648\n", "", 0},                                    // over the limit
      {"1073741824\n", "", "", std::nullopt},                                     // usage unreadable
      {"garbage", "1", "", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(group_room(k.limit, k.usage, k.stat), k.room) << k.limit << " " << k.usage;
}

TEST(MemoryLimits, MemoryGroupPrefersTheHierarchyThatHoldsTheMemoryController) {
  const std::optional<GroupPath> v1 = memory_group("5:devices:/\n4:cpu,memory:/box/a\n0::/unified\n");
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->path, "/box/a");
  EXPECT_FALSE(v1->v2);
  const std::optional<GroupPath> v2 = memory_group("0::/user.slice/app.scope\n");
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->path, "/user.slice/app.scope");
  EXPECT_TRUE(v2->v2);
  EXPECT_FALSE(memory_group(""));
  EXPECT_FALSE(memory_group("0::/../etc\n"));
}

// Two threads alive at once that have both allocated hold a heap each, and
// the count sees them: a count that read none would leave the heaps of an
// engine's busy workers to be reserved again.
TEST(MemoryLimits, ThreadHeapsCountsTheHeapsOfLiveThreadsThatAllocated) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator makes no C library heaps";
#else
  std::latch allocated(3), done(1);
  auto worker = [&] {
    // Written through volatile, so the compiler keeps the allocation.
    auto* p = static_cast<volatile char*>(std::malloc(1000));
    p[0] = 1;
    allocated.count_down();
    done.wait();
    std::free(const_cast<char*>(p));
  };
  std::jthread a(worker), b(worker);
  allocated.arrive_and_wait();
  const std::optional<unsigned> heaps = thread_heaps();
  done.count_down();
  ASSERT_TRUE(heaps);
  EXPECT_GE(*heaps, 2u);
#endif
}

// The engine's figure never exceeds the machine's free memory and, under an
// address-space limit, the room it leaves.
TEST(MemoryLimits, StatusIsWithinTheMachinesFreeMemory) {
  const MemoryStatus status = memory_status();
  if (status.total_bytes == 0) GTEST_SKIP() << "no /proc/meminfo";
  EXPECT_GT(status.available_bytes, 0u);
  EXPECT_LE(status.available_bytes, status.total_bytes);
}

TEST(MemoryLimits, RefusalSaysTheFigureAndWhatIsAvailable) {
  EXPECT_EQ(memory_refusal("This spot", 86'113'625'504, 19'500'000'000, "Advice."),
            "This spot needs about 86.1 GB, more than the 19.5 GB available. Advice.");
  // Under a cap of 900 MiB a tenth of a gigabyte would read "0.4 ... the 0.4 GB available".
  EXPECT_EQ(memory_refusal("This spot", 441'000'000, 437'000'000, "Advice."),
            "This spot needs about 0.441 GB, more than the 0.437 GB available. Advice.");
  EXPECT_EQ(memory_refusal("This spot", 400'000'000, 900'000'000, "Advice."),
            "This spot needs about 0.4 GB, more than the system would give it now. Advice.");
}

// The cap the fuzz targets set in place of an address-space limit: a create
// over it is refused before anything is allocated, one under it is built,
// and lifting it gives the system's figure back.
TEST(MemoryLimits, CapInsideTheProcessRefusesCreatesOverIt) {
  const std::uint64_t system = available_memory();
  auto pool = SolverPool::build(1);
  ASSERT_TRUE(pool);
  const auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  constexpr std::string_view kHeadsUp =
      R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,"postflop":{"maxRaises":1,"grain":"coarse"}})";
  constexpr std::string_view kThreeWay =
      R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":300,"batches":2,"walks":64,)"
      R"("ranges":["AhAd7s6s AsKs7h6h","KcQsJdTh","9h8h7c5c QhQd3s3h"]})";
  struct Case {
    std::uint64_t cap;
    bool built;
  };
  for (const Case k : {Case{1 << 20, false}, Case{std::uint64_t{512} << 20, true}}) {
    cap_available_memory(k.cap);
    EXPECT_LE(available_memory(), k.cap);
    Preflop preflop;
    const Handled a = Preflop::handle(preflop, 41, bytes(kHeadsUp), **pool);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code == 0, k.built) << k.cap;
    EXPECT_EQ(preflop.heads_up != nullptr, k.built);
    ThreeWay three_way;
    const Handled b = ThreeWay::handle(three_way, 71, bytes(kThreeWay), **pool);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->code == 0, k.built) << k.cap;
    EXPECT_EQ(three_way.main != nullptr, k.built);
    if (!k.built) {
      for (const Handled& h : {a, b}) {
        const std::string sentence(h->bytes.begin(), h->bytes.end());
        EXPECT_NE(sentence.find("This spot needs about"), std::string::npos) << sentence;
      }
    }
  }
  cap_available_memory(0);
  EXPECT_EQ(available_memory() == 0, system == 0);
}

}  // namespace
}  // namespace engine::platform
