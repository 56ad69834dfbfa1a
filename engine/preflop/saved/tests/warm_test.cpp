/*
 * Checks warm starts, in which a new solve takes over the regrets of a saved one instead of
 * starting from zero. The saved effort, its iterations plus any it was warmed with itself, sets a
 * weight that scales every regret, and the call answers with the number of iterations credited.
 * Each test fills and saves a fake solve, warms a fresh one from the file and compares the tables
 * cell by cell. The two solves must share a layout but may differ in precision.
 */
#include "preflop/saved/warm.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <bit>
#include <cstring>

#include "fake_solve.h"

namespace plo::preflop::saved {
namespace {

using testing::FakeHeadsUp;
using testing::FakeMulti;
using testing::Scratch;

// The kept count is the effort capped at 300, and the weight is the sum 1..kept over the sum
// 1..effort. For 600 that is 45150 / 180300, about 0.2504; up to 300 the sums are equal and the
// weight is 1. An effort of 0 also gives 1, where the quotient would be 0 / 0. The largest effort
// is worked out in double because its sum does not fit in 32 bits.
TEST(Warm, WeightKeepsAtMostThreeHundredIterations) {
  struct Case {
    std::uint32_t effort, kept;
    float weight;
  };
  const Case cases[] = {
      {0, 0, 1.0f},
      {1, 1, 1.0f},
      {300, 300, 1.0f},
      {600, 300, static_cast<float>(45150.0 / 180300.0)},
      {4294967295u, 300, static_cast<float>(45150.0 / (4294967295.0 * 4294967296.0 / 2))},
  };
  for (const Case& c : cases) {
    const WarmWeight w = warm_weight(c.effort);
    EXPECT_EQ(w.kept, c.kept) << c.effort;
    EXPECT_EQ(w.weight, c.weight) << c.effort;
  }
  EXPECT_NEAR(warm_weight(600).weight, 0.2504, 1e-4);
  // The sum of iterations and earlier warm credit stops at the largest 32-bit number instead of
  // wrapping round to 4.
  EXPECT_EQ(saved_effort(4294967295u, 5), 4294967295u);
  EXPECT_EQ(saved_effort(17, 4), 21u);
}

// Saves `saved` and warms a fresh solver of the same layout in `precision`.
template <class F, class Save, class Warm>
F warmed(F& saved, std::decay_t<decltype(saved.config)> config, Save save, Warm warm, std::uint32_t& answer) {
  Scratch dir;
  const std::string path = dir.path("w.qvpf");
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns a solve.
  EXPECT_TRUE(save(saved.parts(), 0.0, path, testing::tiny_book, SaveOptions{testing::fixed_clock}).ok());
  F fresh(config);
  Result<std::uint32_t> m = warm(fresh.parts(), path);
  EXPECT_TRUE(m.ok()) << m.error();
  // A refused warm start leaves no number to read, so the answer becomes 0 and the caller's own
  // check fails too.
  answer = m.ok() ? *m : 0;
  return fresh;
}

// Fixes the shape function, so that warmed can call both kinds of warm start with just the parts
// and the path.
Result<std::uint32_t> warm_hu(const HeadsUpParts& p, const std::string& path) {
  return warm_sampled(p, path, testing::heads_up_shape);
}
Result<std::uint32_t> warm_mp(const MultiParts& p, const std::string& path) {
  return warm_multi(p, path, testing::multi_shape);
}

TEST(Warm, TablesOfOneLayoutWarmEachOtherAcrossPrecisions) {
  struct Case {
    Precision saved, fresh;
  };
  for (const Case& c : {Case{Precision::full, Precision::half}, Case{Precision::half, Precision::full},
                        Case{Precision::half_regrets, Precision::full}}) {
    SCOPED_TRACE(std::string(precision_name(c.saved)) + " to " + std::string(precision_name(c.fresh)));
    FakeHeadsUp saved(testing::heads_up_config(c.saved, 20000));
    saved.fill(6, true, false, false);  // iteration 17 + warm 4: weight 1
    // One cell is made exactly zero because the check in the loop would also accept the next value
    // up; the separate check below demands that zero stays zero.
    saved.regrets.set(5, 0.0f, saved.deals);
    std::uint32_t m = 0;
    FakeHeadsUp fresh = warmed(saved, testing::heads_up_config(c.fresh, 20000),
                               [](auto&&... a) { return save(a...); }, warm_hu, m);
    EXPECT_EQ(m, 21u);
    EXPECT_EQ(fresh.warm, 21u);
    EXPECT_EQ(fresh.regrets.get(5), 0.0f);
    for (std::uint64_t i = 0; i < fresh.regrets.size(); ++i) {
      const float v = saved.regrets.get(i);
      const float got = fresh.regrets.get(i);
      if (c.fresh == Precision::full) {
        ASSERT_EQ(got, v) << i;
      } else {
        // The upper half of v's bits, rounded down or up.
        const std::uint32_t down = std::bit_cast<std::uint32_t>(v) & 0xFFFF0000u;
        // A half cell keeps the upper 16 bits of the float. For bits 0x3F801234 the result may be
        // 0x3F800000 or 0x3F810000, the two neighbours that can be stored.
        ASSERT_TRUE(std::bit_cast<std::uint32_t>(got) == down || std::bit_cast<std::uint32_t>(got) == down + 0x10000u)
            << i;
      }
    }
    // The strategy sums are not taken over.
    for (std::uint64_t i = 0; i < fresh.sums.size(); ++i) ASSERT_EQ(fresh.sums.get(i), 0.0f);
  }
}

TEST(Warm, CompactRegretsWarmAFullTableWithTheirDecodedValues) {
  FakeMulti saved(testing::multi_config(Precision::compact, 30000));
  saved.fill(8, false, false, false);
  // An effort of 584 is above the cap, so 300 is credited and the weight is 45150 / 170820, about
  // 0.2643. The fresh table is full precision, so each cell must equal the decoded regret times
  // the weight exactly.
  saved.iteration = 580;  // + warm 4 = 584
  std::uint32_t m = 0;
  FakeMulti fresh = warmed(saved, testing::multi_config(Precision::full, 30000),
                           [](auto&&... a) { return save_multi(a...); }, warm_mp, m);
  EXPECT_EQ(m, 300u);
  const float w = warm_weight(584).weight;
  for (std::uint64_t i = 0; i < fresh.regrets.size(); ++i) ASSERT_EQ(fresh.regrets.get(i), saved.regrets.get(i) * w) << i;
}

// Going from full to compact rounds the cells, and the outcome must not depend on which thread
// handles which part of the table. Both runs read the same file, and their two-byte and one-byte
// parts are compared byte for byte.
TEST(Warm, ResultsDoNotDependOnTheThreadCount) {
  FakeMulti saved(testing::multi_config(Precision::full, 60000));
  saved.fill(11, false, false, false);
  saved.iteration = 1000;
  Scratch dir;
  const std::string path = dir.path("t.qvpf");
  ASSERT_TRUE(save_multi(saved.parts(), 0, path, testing::tiny_book).ok());
  auto run = [&](int threads) {
    auto fresh = std::make_unique<FakeMulti>(testing::multi_config(Precision::compact, 60000));
    tbb::task_arena(threads).execute([&] { EXPECT_TRUE(warm_mp(fresh->parts(), path).ok()); });
    return fresh;
  };
  const auto one = run(1), eight = run(8);
  const Compact& a = *one->regrets.compact_part();
  const Compact& b = *eight->regrets.compact_part();
  EXPECT_EQ(std::memcmp(a.half().data(), b.half().data(), a.half().size() * 2), 0);
  EXPECT_EQ(std::memcmp(a.codes().data(), b.codes().data(), a.codes().size()), 0);
}

// The saved solve was never filled, so its effort is 0. Since that effort has weight 1, copying
// its empty table would wipe out the 2.5 put into the fresh one; the cell must survive.
TEST(Warm, AnUnsolvedSaveLeavesTheTableAlone) {
  FakeHeadsUp saved(testing::heads_up_config(Precision::full));
  std::uint32_t m = 7;
  Scratch dir;
  const std::string path = dir.path("z.qvpf");
  ASSERT_TRUE(save(saved.parts(), 0, path, testing::tiny_book).ok());
  FakeHeadsUp fresh(testing::heads_up_config(Precision::full));
  std::uint64_t s = 1;
  fresh.regrets.set(3, 2.5f, s);
  m = *warm_hu(fresh.parts(), path);
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(fresh.regrets.get(3), 2.5f);
}

TEST(Warm, FilesThatDoNotFitTheNewSolveAreRefusedBeforeAnyCellIsWritten) {
  Scratch dir;
  FakeMulti saved(testing::multi_config(Precision::compact));
  saved.fill(3, true, false, false);
  const std::string path = dir.path("s.qvpf");
  ASSERT_TRUE(save_multi(saved.parts(), 0, path, testing::tiny_book).ok());
  const std::string bytes = testing::file_bytes(path);
  auto header_edit = [&](const std::string& from, const std::string& to) {
    return testing::edit_header(bytes, from, to);
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // Flipping one bit of the shape stands for another tree. The short table loses 16 + 56 + 500 +
  // 600 = 1172 bytes, which reaches past the sums into the regrets, and gives the invalid-file
  // sentence. A file that ends where its header text should begin gives the short-file one.
  const Case cases[] = {
      {"other layout", header_edit(format_shape(saved.shape), format_shape(saved.shape ^ 1)), kOtherLayout},
      {"entries", header_edit("\"entries\":1000", "\"entries\":100000"), kInvalid},
      {"sum entries", header_edit("\"sumEntries\":250", "\"sumEntries\":999"), kInvalid},
      {"short table", bytes.substr(0, bytes.size() - 16 - 8 * 7 - 2 * 250 - 600), kInvalid},
      {"short header", bytes.substr(0, 12), kShortFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::put_bytes(path, c.bytes);
    // A new solve for each case, so that a cell written by one refusal cannot be blamed on
    // another.
    FakeMulti fresh(testing::multi_config(Precision::full));
    Result<std::uint32_t> m = warm_mp(fresh.parts(), path);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), c.error);
    EXPECT_EQ(fresh.warm, 0u);
    for (std::uint64_t i = 0; i < fresh.regrets.size(); ++i) ASSERT_EQ(fresh.regrets.get(i), 0.0f);
  }
  // A heads-up file that claims 8-bit tables.
  FakeHeadsUp hu(testing::heads_up_config(Precision::half));
  hu.fill(1, false, false, false);
  ASSERT_TRUE(save(hu.parts(), 0, path, testing::tiny_book).ok());
  testing::put_bytes(path, testing::edit_header(testing::file_bytes(path), "\"tables\":\"half\"",
                                                "\"tables\":\"compact\""));
  FakeHeadsUp fresh(testing::heads_up_config(Precision::half));
  EXPECT_EQ(warm_hu(fresh.parts(), path).error(), kInvalid);
  // The wrong kind of file names its own kind.
  FakeMulti fresh_multi(testing::multi_config(Precision::half));
  // The path now holds the edited heads-up file. The kind is reported ahead of its invalid table
  // format, so the kind must be checked first.
  EXPECT_EQ(warm_mp(fresh_multi.parts(), path).error(), kNotMulti);
}

}  // namespace
}  // namespace plo::preflop::saved
