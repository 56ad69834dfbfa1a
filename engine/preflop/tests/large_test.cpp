/*
 * Exercises the allocation of large buffers and the cell formats of shared tables. Buffers are
 * built through a System whose page size, permission and mapping function the test supplies, so
 * the result does not hang on the machine's huge pages, and g_mapped tells whether a mapping was
 * tried. Byte counts are compared with the counter's value at the start of a test, because the
 * counter outlives the test. Table writes carry a random state: narrow cells round at random
 * between two neighbours, so their checks measure shares and means over many draws, while full
 * cells must be exact.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <new>

#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "preflop/large.h"
#include "preflop/shared.h"

namespace plo::preflop {
namespace {

using large::Buffer;
using large::System;

// Stands in for MAP_HUGETLB on a machine without reserved huge pages: plain
// anonymous memory, counted like huge pages. Records the last size asked.
std::size_t g_mapped = 0;
void* fake_huge(std::size_t bytes) {
  g_mapped = bytes;
  // Private anonymous memory arrives zero-filled, which the zeroed buffers count on. A failed mmap
  // returns MAP_FAILED, not null, so it is turned into the null that failing_huge also uses for a
  // refusal.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
// Notes the request before refusing it, so that a buffer has to take its fallback path.
void* failing_huge(std::size_t bytes) {
  g_mapped = bytes;
  return nullptr;
}
bool yes() { return true; }
bool no() { return false; }

// 2 << 20 is 2,097,152 bytes, the same as the 2048 kB in the meminfo texts below.
constexpr std::uint64_t kTwoMiB = std::uint64_t{2} << 20;

// The figure in kB is multiplied by 1024, so 1048576 kB gives 2^30 bytes. A missing line or a
// value that is not a number gives 0, which Decision below takes as a refusal. The key must match
// from its first letter: XHugepagesize does not count.
TEST(LargePages, PageSizeFromMeminfo) {
  EXPECT_EQ(large::parse_page_size("MemTotal:  100 kB\nHugepagesize:       2048 kB\nHugetlb: 0 kB\n"), kTwoMiB);
  EXPECT_EQ(large::parse_page_size("Hugepagesize: 1048576 kB"), std::uint64_t{1} << 30);
  EXPECT_EQ(large::parse_page_size("MemTotal: 100 kB\n"), 0u);
  EXPECT_EQ(large::parse_page_size("Hugepagesize: x kB\n"), 0u);
  EXPECT_EQ(large::parse_page_size("XHugepagesize: 2048 kB\n"), 0u);
}

// Exactly "0" in the environment refuses; "00" and "false" do not. A page size of 0 refuses
// whatever else is set. After that, one free huge page reserve is enough even with transparent
// pages at never, and without free pages the bracketed mode must be always or madvise.
TEST(LargePages, Decision) {
  const char* free_pages = "Hugepagesize: 2048 kB\nHugePages_Free:     4\n";
  const char* none_free = "Hugepagesize: 2048 kB\nHugePages_Free:     0\n";
  struct Case {
    const char* env;
    std::uint64_t page;
    const char* meminfo;
    const char* thp;
    bool allowed;
  };
  const Case cases[] = {
      {nullptr, kTwoMiB, free_pages, "always madvise [never]", true},
      {"0", kTwoMiB, free_pages, "[always] madvise never", false},
      {"00", kTwoMiB, free_pages, "never", true},
      {"false", kTwoMiB, free_pages, "never", true},
      {"", kTwoMiB, free_pages, "never", true},
      {nullptr, 0, free_pages, "[always] madvise never", false},
      {nullptr, kTwoMiB, none_free, "always madvise [never]", false},
      {nullptr, kTwoMiB, none_free, "[always] madvise never", true},
      {nullptr, kTwoMiB, none_free, "always [madvise] never", true},
      {nullptr, kTwoMiB, "", "", false},
  };
  // Streaming a null C string is undefined, so the message prints "unset" in its place.
  for (const Case& c : cases)
    EXPECT_EQ(large::decide(c.env, c.page, c.meminfo, c.thp), c.allowed) << (c.env ? c.env : "unset") << " " << c.thp;
}

TEST(LargePages, DecidedOnceAcrossThreads) {
  std::vector<std::thread> threads;
  // One byte per answer: std::vector<bool> packs neighbours into one word, and the threads' writes
  // would then race.
  std::vector<char> answers(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&answers, i] { answers[i] = large::allowed(); });
  for (std::thread& t : threads) t.join();
  // The real decision depends on the machine, so the test only asks that it is stored and that all
  // eight threads saw that same answer. The assert also guards the dereference of the optional
  // below.
  ASSERT_TRUE(large::decision().has_value());
  for (char a : answers) EXPECT_EQ(a != 0, *large::decision());
}

// The limit is in bytes, not cells: 33,554,432 cells of 2 bytes, 16,777,216 of 4 and 67,108,864 of
// 1 all make 67,108,864 bytes. One cell less must not even call the mapping function.
TEST(LargePages, ThresholdIsSixtyFourMebibytes) {
  const System sys{kTwoMiB, &yes, &fake_huge};
  const std::uint64_t before = large::large_page_bytes();
  {
    // Reset before each smaller table, so that a 0 afterwards proves the mapping function was not
    // called.
    g_mapped = 0;
    Buffer<std::uint16_t> below = Buffer<std::uint16_t>::zeroed(33'554'431, sys);
    EXPECT_EQ(g_mapped, 0u);
    EXPECT_EQ(below.large_bytes(), 0u);
    Buffer<std::uint16_t> at = Buffer<std::uint16_t>::zeroed(33'554'432, sys);
    EXPECT_EQ(g_mapped, std::size_t{64} << 20);
    EXPECT_EQ(at.large_bytes(), std::uint64_t{64} << 20);
    g_mapped = 0;
    Buffer<std::uint32_t> full_below = Buffer<std::uint32_t>::zeroed(16'777'215, sys);
    EXPECT_EQ(g_mapped, 0u);
    Buffer<std::uint32_t> full_at = Buffer<std::uint32_t>::zeroed(16'777'216, sys);
    EXPECT_EQ(full_at.large_bytes(), std::uint64_t{64} << 20);
    g_mapped = 0;
    Buffer<std::uint8_t> codes_below = Buffer<std::uint8_t>::zeroed(67'108'863, sys);
    EXPECT_EQ(g_mapped, 0u);
    Buffer<std::uint8_t> codes_at = Buffer<std::uint8_t>::zeroed(67'108'864, sys);
    EXPECT_EQ(codes_at.large_bytes(), std::uint64_t{64} << 20);
    // The three tables at the limit are still alive here, so their 64 MiB add up to 192 MiB; the
    // three below it add nothing.
    EXPECT_EQ(large::large_page_bytes(), before + 3 * (std::uint64_t{64} << 20));
  }
  // Leaving the block destroyed the buffers, and each must have taken its bytes off the counter
  // again.
  EXPECT_EQ(large::large_page_bytes(), before);
}

TEST(LargePages, CounterGrowsByRoundedSize) {
  const System sys{kTwoMiB, &yes, &fake_huge};
  const std::uint64_t before = large::large_page_bytes();
  {
    Buffer<std::uint8_t> b = Buffer<std::uint8_t>::zeroed(std::uint64_t{65} << 20, sys);
    // 65 MiB is 32.5 pages of 2 MiB and is rounded up to 33 pages: 33 x 2,097,152 = 69,206,016.
    EXPECT_EQ(b.large_bytes(), 69'206'016u);
    EXPECT_EQ(large::large_page_bytes() - before, 69'206'016u);
    // The memory is usable and zero up to the last cell.
    EXPECT_EQ(b.load(b.size() - 1), 0);
    b.store(b.size() - 1, 7);
    EXPECT_EQ(b.load(b.size() - 1), 7);
    // A move hands over the mapping without counting it twice, and the emptied source must not
    // release it a second time when both go out of scope.
    Buffer<std::uint8_t> moved = std::move(b);
    EXPECT_EQ(large::large_page_bytes() - before, 69'206'016u);
  }
  EXPECT_EQ(large::large_page_bytes(), before);
}

// The size is one that the threshold test shows going to huge pages, so the refusal comes from the
// System alone: a failed mapping, no permission, or no page size. The caller still gets a zeroed,
// writable table.
TEST(LargePages, FallbacksAreNotCounted) {
  const std::uint64_t before = large::large_page_bytes();
  for (const System& sys : {System{kTwoMiB, &yes, &failing_huge}, System{kTwoMiB, &no, &fake_huge},
                            System{0, &yes, &fake_huge}}) {
    Buffer<std::uint16_t> b = Buffer<std::uint16_t>::zeroed(33'554'432, sys);
    EXPECT_EQ(b.large_bytes(), 0u);
    EXPECT_EQ(large::large_page_bytes(), before);
    EXPECT_EQ(b.load(0), 0);
    EXPECT_EQ(b.load(b.size() - 1), 0);
    b.store(b.size() - 1, 0xBEEF);
    EXPECT_EQ(b.load(b.size() - 1), 0xBEEF);
  }
}

TEST(LargePages, EmptyBufferHoldsNothing) {
  Buffer<std::uint32_t> b = Buffer<std::uint32_t>::zeroed(0);
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.data(), nullptr);
}

// A table past 64 bits of bytes, or past what the system grants, is a want
// of memory the caller answers; it never ends the process.
TEST(LargePages, TableBeyondMemoryThrowsBadAlloc) {
  // 2^62 cells of 4 bytes, like 2^63 of 2 below, make 2^64 bytes, which wraps to 0 in 64 bits. An
  // unchecked product would ask for nothing and succeed.
  EXPECT_THROW((void)Buffer<std::uint32_t>::zeroed(std::uint64_t{1} << 62), std::bad_alloc);
  EXPECT_THROW((void)Buffer<std::uint16_t>::zeroed(std::uint64_t{1} << 63), std::bad_alloc);
}

// ---- Shared tables ----------------------------------------------------------

TEST(SharedTable, EmptyTableRefusesEveryIndex) {
  Shared t = Shared::make(0, 2);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.large_bytes(), 0u);
  // The death test matches the text of the failed check, so it holds only while that check is
  // compiled in and keeps its wording.
  EXPECT_DEATH((void)t.get(0), "i < n_");
}

// A width of 4 bytes stores whole floats, so an add must equal the plain float sum to the last
// bit.
TEST(SharedTable, FullCellsStoreExactBits) {
  Shared t = Shared::make(3, 4);
  std::uint64_t s = 1;
  t.set(1, 0.1f, s);
  t.add(1, 0.2f, s);
  EXPECT_EQ(t.get(1), 0.1f + 0.2f);
  EXPECT_EQ(s, 1u);  // 32-bit writes draw nothing
  EXPECT_EQ(t.get(0), 0.0f);
}

// Frequency with which a 16-bit write of v rounds up, over many draws.
double round_up_share(float v, int draws) {
  Shared t = Shared::make(1, 2);
  std::uint64_t s = 12345;
  // Clearing the low 16 bits gives the neighbour nearer to zero. For a negative v "up" therefore
  // means the larger magnitude: 0xBF80C000 goes down to 0xBF800000.
  const float down = std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0xFFFF0000u);
  int up = 0;
  for (int i = 0; i < draws; ++i) {
    t.set(0, v, s);
    if (t.get(0) != down) ++up;
  }
  return static_cast<double>(up) / draws;
}

TEST(SharedTable, HalfCellsRoundWithTheDroppedFraction) {
  Shared t = Shared::make(1, 2);
  std::uint64_t s = 99;
  // 1.0f is 0x3F800000 with nothing in its low half, so there is no fraction to round and no draw
  // may change it.
  for (int i = 0; i < 1000; ++i) {
    t.set(0, 1.0f, s);
    ASSERT_EQ(t.get(0), 1.0f);
  }
  const int draws = 40'000;
  struct Case {
    std::uint32_t bits;
    double up;
  };
  // The chance of rounding up is the dropped half over 65536: 0x4000 gives 0.25, 0xC000 gives
  // 0.75, and 0xFFFF comes so near 1 that the tolerance covers the rest.
  for (const Case c : {Case{0x3F808000u, 0.5}, Case{0x3F804000u, 0.25}, Case{0xBF80C000u, 0.75}, Case{0x3F80FFFFu, 1.0}}) {
    const double share = round_up_share(std::bit_cast<float>(c.bits), draws);
    EXPECT_NEAR(share, c.up, 0.015) << std::hex << c.bits;
  }
  // Only the two neighbours ever appear, and the mean is the value.
  const float v = std::bit_cast<float>(0x3F808000u);
  double sum = 0;
  for (int i = 0; i < draws; ++i) {
    t.set(0, v, s);
    const float got = t.get(0);
    ASSERT_TRUE(got == std::bit_cast<float>(0x3F800000u) || got == std::bit_cast<float>(0x3F810000u));
    sum += got;
  }
  // The neighbours are 1 and 1.0078125, so one draw deviates by 0.0039 and the mean of 40,000 by
  // about 0.00002; the tolerance is five times that.
  EXPECT_NEAR(sum / draws, v, 1e-4);
}

TEST(SharedTable, CompactPower) {
  struct Case {
    float bound;
    std::int32_t power;
  };
  // The power is the smallest one, not below 0, with 64 x 2^power at least the bound: 128 still
  // fits power 1, 129 needs 2. Bounds of zero or less and NaN give 0.
  for (const Case c : {Case{64, 0}, Case{65, 1}, Case{100, 1}, Case{128, 1}, Case{129, 2}, Case{0, 0}, Case{-5, 0},
                       Case{std::nanf(""), 0}, Case{1, 0}}) {
    Shared t = Shared::compact(4, 2, c.bound);
    EXPECT_EQ(t.compact_part()->power(), c.power) << c.bound;
    EXPECT_EQ(t.compact_part()->scale(), std::ldexp(1.0f, c.power));
  }
  Shared huge = Shared::compact(1, 0, INFINITY);
  EXPECT_EQ(huge.compact_part()->power(), INT32_MAX);
}

// Bit 7 is the sign, the next four bits an exponent e and the low three a fraction f. For e = 0
// the value is f/1024, otherwise (1 + f/8) x 2^(e-8): code 112 has e = 14 and f = 0, so 64; code
// 127 gives 1.875 x 128 = 240.
TEST(SharedTable, CompactDecode) {
  Shared t = Shared::compact(8, 4, 10);
  const Compact& c = *t.compact_part();
  EXPECT_EQ(c.decode(0), 0.0f);
  EXPECT_EQ(c.decode(1), 1.0f / 1024);
  EXPECT_EQ(c.decode(7), 7.0f / 1024);
  EXPECT_EQ(c.decode(8), 1.0f / 128);
  EXPECT_EQ(c.decode(9), 1.125f / 128);
  EXPECT_EQ(c.decode(112), 64.0f);
  EXPECT_EQ(c.decode(127), 240.0f);
  EXPECT_EQ(c.decode(0x81), -1.0f / 1024);
  // Negative zero compares equal to zero, so only the sign bit can show it.
  EXPECT_TRUE(std::signbit(c.decode(0x80)));
  // Magnitudes never decrease along the codes.
  for (unsigned m = 1; m < 128; ++m) EXPECT_LT(c.decode(m - 1), c.decode(m)) << m;
}

TEST(SharedTable, CompactWritesAndOverflow) {
  Shared t = Shared::compact(6, 2, 1000);  // power 4, scale 16
  Compact& c = *t.compact_part();
  ASSERT_EQ(c.scale(), 16.0f);
  std::uint64_t s = 7;
  // Entries below the split are 16-bit cells.
  t.set(0, 1.0f, s);
  EXPECT_EQ(t.get(0), 1.0f);
  // A half cell keeps the upper 16 bits of the float; 1.0f is 0x3F800000.
  EXPECT_EQ(c.half().load(0), 0x3F80);
  EXPECT_FALSE(c.overflow());
  // Entry 2 is the first one past the split, hence code 0. Codes hold the value divided by the
  // scale, and reaching 64 units, code 112, raises the overflow flag.
  t.set(2, 64 * c.scale(), s);
  EXPECT_EQ(c.codes().load(0), 112);
  EXPECT_TRUE(c.overflow());
  t.set(3, -63.9f * c.scale(), s);
  // 63.9 lies between code 111 (60) and code 112 (64), so random rounding may give either one.
  const std::uint8_t code = c.codes().load(1);
  EXPECT_TRUE(code == (0x80 | 111) || code == (0x80 | 112)) << int(code);
  // Far beyond the codes, infinities and NaN all saturate with their sign.
  for (const float v : {1e9f, INFINITY, -INFINITY, std::nanf("")}) {
    t.set(4, v, s);
    EXPECT_EQ(c.codes().load(2) & 0x7F, 127) << v;
    EXPECT_EQ(c.codes().load(2) >> 7, std::signbit(v) ? 1 : 0) << v;
  }
  // A value below half the smallest step rounds to 0 or 1/1024 unbiased.
  const int draws = 40'000;
  double sum = 0;
  for (int i = 0; i < draws; ++i) {
    t.set(5, 0.25f / 1024 * c.scale(), s);
    sum += t.get(5);
  }
  EXPECT_NEAR(sum / draws, 0.25f / 1024 * c.scale(), 0.02 / 1024 * c.scale());
  // 1.03/128 (between codes 8 and 9) rounds up a quarter of the time (step 1/8 of 1/128).
  int up = 0;
  for (int i = 0; i < draws; ++i) {
    t.set(5, 1.03125f / 128 * c.scale(), s);
    up += c.codes().load(3) == 9;
  }
  EXPECT_NEAR(static_cast<double>(up) / draws, 0.25, 0.015);
}

TEST(SharedTable, RescaleKeepsValues) {
  Shared t = Shared::compact(70'000 + 2, 2, 64);
  Compact& c = *t.compact_part();
  ASSERT_EQ(c.power(), 0);
  large::Buffer<std::uint8_t>& codes = c.codes();
  const std::uint64_t n = codes.size();
  for (std::uint64_t i = 0; i < n; ++i) codes.store(i, 1);  // 1/1024 each
  // 0x90 is -1/64. Rescaling doubles the scale, so the code must halve to -1/128, which is 0x88,
  // and the value read back stays put. The same step takes 112 (64) to 104 (32).
  codes.store(0, 0x90);
  codes.store(1, 112);
  codes.store(2, 0x81);
  // Codes stored directly bypass the overflow check, so the flag is raised by hand to see that
  // rescale lowers it.
  c.raise_flag();
  c.rescale(42);
  EXPECT_EQ(c.power(), 1);
  EXPECT_EQ(c.scale(), 2.0f);
  EXPECT_FALSE(c.overflow());
  EXPECT_EQ(codes.load(0), 0x88);
  EXPECT_EQ(t.get(2), -1.0f / 64);
  EXPECT_EQ(codes.load(1), 104);
  EXPECT_EQ(t.get(3), 64.0f);
  // Half of 1/1024 falls midway between 0 and the smallest step. It rounds either way, and a
  // negative that reaches zero must lose its sign: 0x80 would fail.
  const std::uint8_t neg = codes.load(2);
  EXPECT_TRUE(neg == 0 || neg == 0x81) << int(neg);
  std::uint64_t ones = 0;
  for (std::uint64_t i = 3; i < n; ++i) {
    ASSERT_TRUE(codes.load(i) <= 1);
    ones += codes.load(i);
  }
  EXPECT_NEAR(static_cast<double>(ones) / static_cast<double>(n - 3), 0.5, 0.01);
  // The chunks' generators depend only on their position and the seed.
  Shared again = Shared::compact(70'000 + 2, 2, 64);
  for (std::uint64_t i = 0; i < n; ++i) again.compact_part()->codes().store(i, 1);
  again.compact_part()->codes().store(0, 0x90);
  again.compact_part()->codes().store(1, 112);
  again.compact_part()->codes().store(2, 0x81);
  again.compact_part()->rescale(42);
  for (std::uint64_t i = 0; i < n; ++i) ASSERT_EQ(again.compact_part()->codes().load(i), codes.load(i)) << i;
}

TEST(SharedTable, ClearKeepsThePower) {
  Shared t = Shared::compact(10, 3, 64);
  std::uint64_t s = 3;
  t.set(1, 5.0f, s);
  t.set(8, 5.0f, s);
  t.compact_part()->rescale(1);
  t.clear();
  for (std::uint64_t i = 0; i < t.size(); ++i) EXPECT_EQ(t.get(i), 0.0f) << i;
  EXPECT_EQ(t.compact_part()->power(), 1);
  t.set(8, 64.0f, s);  // 32 units of the doubled scale: no overflow
  EXPECT_FALSE(t.compact_part()->overflow());
  // 64 over the scale of 2 is 32 units, code 104. Had clear put the power back to 0, this write
  // would give 112 and raise the flag.
  EXPECT_EQ(t.compact_part()->codes().load(5), 104);

  Shared h = Shared::make(5, 2);
  h.set(4, 3.0f, s);
  h.clear();
  EXPECT_EQ(h.get(4), 0.0f);
}

// Many threads writing the same cells: changes may be lost, nothing else
// (the sanitizer trees check that this is free of data races).
TEST(SharedTable, ConcurrentWritesStayInRange) {
  Shared tables[] = {Shared::make(64, 4), Shared::make(64, 2), Shared::compact(64, 32, 64)};
  for (Shared& t : tables) {
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
      threads.emplace_back([&t, k] {
        // A random state of its own for each thread; sharing one would be a data race outside the
        // table.
        std::uint64_t s = static_cast<std::uint64_t>(k) + 1;
        for (int r = 0; r < 2000; ++r)
          for (std::uint64_t i = 0; i < t.size(); ++i) t.add(i, 0.001f, s);
      });
    for (std::thread& th : threads) th.join();
    for (std::uint64_t i = 0; i < t.size(); ++i) {
      EXPECT_GE(t.get(i), 0.0f) << i;
      // Without loss or rounding a cell ends at 4 x 2000 x 0.001 = 8, so 16 leaves room for random
      // rounding while a torn or corrupt value would likely stand out.
      EXPECT_LT(t.get(i), 16.0f) << i;
    }
  }
}

}  // namespace
}  // namespace plo::preflop
