// The strategy kernels run four rows at a time; a plain row-by-row loop is
// the oracle, bit for bit, on awkward values and on every tail length.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/solver/parallel.h"
#include "core/solver/strategy.h"

namespace plo {
namespace {

// Values sit action by action, so action a of row r is at a * rows + r; with 4 rows, action 1 of
// row 2 is at index 6.
std::vector<float> plain_regret_match(const std::vector<float>& regrets, std::uint64_t actions, std::uint64_t rows) {
  std::vector<float> out(actions * rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    float total = 0.0f;
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float x = regrets[a * rows + r];
      // NaN fails the comparison and counts as zero, as negatives and -0.0 do. Terms are added in
      // action order, since float sums depend on order and the result is compared by bits.
      total += x > 0.0f ? x : 0.0f;
    }
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float x = regrets[a * rows + r];
      // Regrets 3, -1, 1 give 0.75, 0, 0.25; a row with nothing positive gets 1/3 for each of
      // three actions.
      out[a * rows + r] = total > 0.0f ? (x > 0.0f ? x : 0.0f) / total : 1.0f / static_cast<float>(actions);
    }
  }
  return out;
}

std::vector<float> plain_normalize(const std::vector<float>& sums, std::uint64_t actions, std::uint64_t rows) {
  std::vector<float> out(actions * rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    float total = 0.0f;
    // Nothing is clamped here, so one NaN makes the total NaN, the test below fails and the whole
    // row turns uniform.
    for (std::uint64_t a = 0; a < actions; ++a) total += sums[a * rows + r];
    for (std::uint64_t a = 0; a < actions; ++a)
      out[a * rows + r] = total > 0.0f ? sums[a * rows + r] / total : 1.0f / static_cast<float>(actions);
  }
  return out;
}

// Values a solver meets, and some it should never meet but must survive.
std::vector<float> awkward_values(std::mt19937_64& rng, std::size_t n, bool signed_values) {
  // The two tiny values are subnormal, so flushing them to zero would show; two 3e38 in a row
  // overflow the total to infinity.
  const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-38f, 1e-45f, 3e38f,
                            std::numeric_limits<float>::infinity()};
  std::uniform_real_distribution<float> value(signed_values ? -5.0f : 0.0f, 5.0f);
  std::vector<float> out(n);
  for (float& x : out) x = rng() % 6 == 0 ? specials[rng() % std::size(specials)] : value(rng);
  return out;
}

// Float == would reject equal NaNs and let -0.0 pass for 0.0; comparing bytes does neither.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST(StrategyKernels, MatchTheRowByRowLoopBitForBit) {
  std::mt19937_64 rng(17);
  // Up to 22 rows covers no rows at all and each tail of 0 to 3 after full groups of four.
  for (const std::uint64_t actions : {1u, 2u, 3u, 5u})
    for (std::uint64_t rows = 0; rows < 23; ++rows)
      for (int trial = 0; trial < 4; ++trial) {
        const std::vector<float> regrets = awkward_values(rng, actions * rows, true);
        EXPECT_TRUE(same_bits(regret_match(regrets, actions, rows), plain_regret_match(regrets, actions, rows)))
            << actions << " actions, " << rows << " rows";
        const std::vector<float> sums = awkward_values(rng, actions * rows, false);
        EXPECT_TRUE(same_bits(normalize(sums, actions, rows), plain_normalize(sums, actions, rows)))
            << actions << " actions, " << rows << " rows";
      }
}

// Rows shared over the pool in chunks give the same bits as one pass.
TEST(StrategyKernels, SharedRowsGiveTheSameBits) {
  std::mt19937_64 rng(23);
  // More than two chunks of rows, so the last stretch is a partial one.
  const std::uint64_t actions = 3, rows = 2 * kHandChunk + 37;
  const std::vector<float> regrets = awkward_values(rng, actions * rows, true);
  const std::vector<float> oracle = plain_regret_match(regrets, actions, rows);
  tbb::task_arena arena(4);
  arena.execute([&] {
    std::vector<float> out(actions * rows);
    regret_match_into(regrets, actions, rows, out, true);
    EXPECT_TRUE(same_bits(out, oracle));
    // The signed regrets also bring negative totals, which must give uniform rows. `out` still
    // holds the previous result, so an entry left unwritten would show.
    normalize_into(regrets, actions, rows, out, true);
    EXPECT_TRUE(same_bits(out, plain_normalize(regrets, actions, rows)));
  });
}

}  // namespace
}  // namespace plo
