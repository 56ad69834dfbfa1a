/*
 * Checks the store behind a decision: 16-bit coding of its rows, the blocks and rows each street
 * gets, and reading, writing, widening and counting. The coders are held to slow reference loops
 * bit for bit, then to worked tables. A table of game shapes drives creation along the chain of
 * levels and compares the byte estimate with the arrays built. Data lies by block, then action,
 * then row, and in packed form each action row has its own regret and sum scale. The last tests
 * cover counters shared by threads, pooled scratch buffers and calls that must stop the process.
 */
#include "core/solver/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/solver/packed.h"

namespace plo {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint64_t kMax = ~std::uint64_t{0};

// ---------------------------------------------------------------- packing

// The row coders run four entries at a time; these entry-by-entry loops are
// their oracle.
float plain_pack_signed(const std::vector<float>& values, std::vector<std::int16_t>& out) {
  // The largest magnitude of the row sets its scale. NaN fails the comparison and is passed over,
  // while an infinity becomes m and is caught below.
  float m = 0.0f;
  for (const float x : values)
    if (std::fabs(x) > m) m = std::fabs(x);
  // Neither case has a usable scale: the row becomes zeros with scale 0, so it decodes to zeros.
  if (m == 0.0f || !std::isfinite(m)) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return 0.0f;
  }
  // For a tiny m this overflows: 32,767 / 1e-38 is about 3e42, beyond a float. The loop then
  // divides by m first, which keeps the ratio at 1 or below.
  const float g = 32767.0f / m;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (std::isnan(values[i])) {
      out[i] = 0;
      continue;
    }
    float v = std::isfinite(g) ? values[i] * g : values[i] / m * 32767.0f;
    // Half a unit towards the value's own sign, then the truncating cast, rounds halves away from
    // zero: -0.5 with m = 1 gives -16,383.5, then -16,384.
    v += std::signbit(v) ? -0.5f : 0.5f;
    out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(static_cast<std::int32_t>(v), -32767, 32767));
  }
  return m / 32767.0f;
}

float plain_pack_unsigned(const std::vector<float>& values, std::vector<std::uint16_t>& out) {
  // Sums are coded on their square root and count only when positive, so a row of negatives ends
  // with m = 0 and is zeroed.
  float m = 0.0f;
  for (const float x : values)
    if (x > m) m = x;
  if (!(m > 0.0f) || !std::isfinite(m)) {
    std::fill(out.begin(), out.end(), std::uint16_t{0});
    return 0.0f;
  }
  // For m = 4, s is 2 and h is 32,767.5, so a value of 1 becomes 32,768 after adding a half. No
  // second route is needed here: even the smallest float has a root near 4e-23, and h stays
  // finite.
  const float s = std::sqrt(m), h = 65535.0f / s;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (std::isnan(values[i])) {
      out[i] = 0;
      continue;
    }
    const float v = std::sqrt(std::max(values[i], 0.0f)) * h + 0.5f;
    out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(static_cast<std::uint32_t>(v), 65535));
  }
  return s / 65535.0f;
}

// Lengths 0 to 39 cover whole groups of four with each possible remainder, and the empty row. Bits
// are compared rather than values, so a zero of the wrong sign or a last-place difference fails.
TEST(Packing, RowCodersMatchTheEntryByEntryLoopBitForBit) {
  std::mt19937_64 rng(3);
  // 1e-36 is an ordinary float whose factor 32,767 / m still overflows; 1e-38 and 1e-45 are
  // subnormal, and 3e38 lies near the top of the range.
  const float specials[] = {0.0f, -0.0f, kNaN, 1e-38f, -1e-45f, 3e38f, 1e-36f};
  for (std::size_t n = 0; n < 40; ++n)
    for (int trial = 0; trial < 30; ++trial) {
      const float magnitude = std::ldexp(1.0f, static_cast<int>(rng() % 80) - 60);
      std::uniform_real_distribution<float> value(-magnitude, magnitude);
      std::vector<float> values(n);
      for (float& x : values) x = rng() % 8 == 0 ? specials[rng() % std::size(specials)] : value(rng);
      std::vector<std::int16_t> codes(n), plain_codes(n);
      const float scale = packed::pack_signed(values, codes);
      // The reference call in this comparison also fills plain_codes, so it has to run before the
      // next check.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(scale), std::bit_cast<std::uint32_t>(plain_pack_signed(values, plain_codes)));
      ASSERT_EQ(codes, plain_codes) << n << " " << trial;
      std::vector<std::uint16_t> ucodes(n), plain_ucodes(n);
      const float uscale = packed::pack_unsigned(values, ucodes);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(uscale),
                std::bit_cast<std::uint32_t>(plain_pack_unsigned(values, plain_ucodes)));
      ASSERT_EQ(ucodes, plain_ucodes) << n << " " << trial;

      std::vector<float> back(n);
      packed::unpack_signed(codes, scale, back);
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back[i]), std::bit_cast<std::uint32_t>(codes[i] * scale));
      packed::unpack_unsigned(ucodes, uscale, back);
      for (std::size_t i = 0; i < n; ++i) {
        // Scaled first, then squared: code squared times scale squared would round differently and
        // miss the bit comparison.
        const float t = ucodes[i] * uscale;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back[i]), std::bit_cast<std::uint32_t>(t * t));
      }
    }
}

TEST(PackSigned, CodesAndScale) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::vector<std::int16_t> codes;
    float scale;
  };
  // With a maximum of 32,767 the factor is 1 and the rounding shows directly: 2.5 becomes 3, -0.5
  // becomes -1, and 0.49 becomes 0. The infinity rows show that one such entry zeroes its whole
  // row, while NaN zeroes only itself.
  const std::vector<Case> cases = {
      // -16,383.5 rounds away from zero.
      {"example", {1.0f, -0.5f, 0.25f}, {32767, -16384, 8192}, 1.0f / 32767.0f},
      {"halves away from zero", {32767.0f, 2.5f, -2.5f, -0.5f, 0.49f}, {32767, 3, -3, -1, 0}, 1.0f},
      {"negative maximum", {-4.0f, 2.0f}, {-32767, 16384}, 4.0f / 32767.0f},
      {"all zero", {0.0f, -0.0f, 0.0f}, {0, 0, 0}, 0.0f},
      {"infinity", {1.0f, kInf, 0.5f}, {0, 0, 0}, 0.0f},
      {"negative infinity", {-kInf, 1.0f}, {0, 0}, 0.0f},
      {"NaN passed over", {kNaN, 2.0f, -1.0f}, {0, 32767, -16384}, 2.0f / 32767.0f},
      {"only NaN", {kNaN, kNaN}, {0, 0}, 0.0f},
      {"empty", {}, {}, 0.0f},
  };
  for (const Case& c : cases) {
    // The filler 777 is not an expected code, so a slot left unwritten, even in an all-zero row,
    // would be noticed.
    std::vector<std::int16_t> out(c.values.size(), 777);
    const float scale = packed::pack_signed(c.values, out);
    EXPECT_EQ(out, c.codes) << c.name;
    EXPECT_EQ(scale, c.scale) << c.name;
  }
}

TEST(PackSigned, TinyMaximumStaysFinite) {
  // 32,767 / 1e-38 overflows a float; the codes must still be the proportions.
  const std::vector<float> values = {1e-38f, -0.5e-38f, 0.0f, 2e-45f};
  std::vector<std::int16_t> out(values.size(), 777);
  const float scale = packed::pack_signed(values, out);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -16384);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
  EXPECT_GE(scale, 0.0f);
  EXPECT_TRUE(std::isfinite(scale));
}

TEST(PackSigned, WritesOnlyTheShorterLength) {
  // The maximum is taken over every value, even those without a code slot.
  std::vector<std::int16_t> out(2, 777);
  // The unslotted -1.0 sets the scale: 0.5 x 32,767 = 16,383.5 rounds to 16,384. Measured over the
  // first two values alone, 0.5 would have taken the full code 32,767.
  EXPECT_EQ(packed::pack_signed(std::vector<float>{0.5f, 0.25f, -1.0f}, out), 1.0f / 32767.0f);
  EXPECT_EQ(out, (std::vector<std::int16_t>{16384, 8192}));

  std::vector<std::int16_t> longer(4, 777);
  packed::pack_signed(std::vector<float>{1.0f, -1.0f}, longer);
  EXPECT_EQ(longer, (std::vector<std::int16_t>{32767, -32767, 777, 777}));
}

TEST(PackUnsigned, CodesAndScale) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::vector<std::uint16_t> codes;
    float scale;
  };
  // The scale is the root of the maximum over 65,535, so 4 gives 2 / 65,535. A negative beside
  // positives codes as 0 and does not affect the scale, though -9 is larger in magnitude than 4.
  const std::vector<Case> cases = {
      {"example", {4.0f, 1.0f, 0.0f}, {65535, 32768, 0}, 2.0f / 65535.0f},
      {"negatives", {-1.0f, -4.0f}, {0, 0}, 0.0f},
      {"negative entry beside positives", {4.0f, -9.0f}, {65535, 0}, 2.0f / 65535.0f},
      {"all zero", {0.0f, 0.0f}, {0, 0}, 0.0f},
      {"infinity", {1.0f, kInf}, {0, 0}, 0.0f},
      {"NaN passed over", {kNaN, 4.0f, 1.0f}, {0, 65535, 32768}, 2.0f / 65535.0f},
      {"smallest subnormal", {1e-45f, 0.0f}, {65535, 0}, std::sqrt(1e-45f) / 65535.0f},
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> out(c.values.size(), 777);
    const float scale = packed::pack_unsigned(c.values, out);
    EXPECT_EQ(out, c.codes) << c.name;
    EXPECT_EQ(scale, c.scale) << c.name;
  }
}

TEST(PackUnsigned, DecodesSquares) {
  const std::vector<float> values = {4.0f, 1.0f, 0.0f};
  std::vector<std::uint16_t> codes(3);
  const float scale = packed::pack_unsigned(values, codes);
  std::vector<float> back(3);
  packed::unpack_unsigned(codes, scale, back);
  EXPECT_FLOAT_EQ(back[0], 4.0f);
  // (32,768 x 2 / 65,535)^2 = (65,536 / 65,535)^2, about 1.00003.
  EXPECT_NEAR(back[1], 1.0000305f, 1e-6f);
  EXPECT_EQ(back[2], 0.0f);
}

// Round trips stay within half a step of the code grid (plus float rounding
// of the row's magnitude): linear for regrets, on the square root for sums,
// so small sums keep their relative precision.
TEST(Packing, RoundTripWithinHalfAStep) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int trial = 0; trial < 200; ++trial) {
    const float magnitude = std::ldexp(1.0f, exponent(rng));
    std::vector<float> values(64);
    for (float& v : values) v = unit(rng) * magnitude;

    std::vector<std::int16_t> codes(values.size());
    const float rscale = packed::pack_signed(values, codes);
    std::vector<float> back(values.size());
    packed::unpack_signed(codes, rscale, back);
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_LE(std::fabs(back[i] - values[i]), rscale * 0.5f + magnitude * 1e-6f)
          << trial << " " << i;
    }

    std::vector<float> positive(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) positive[i] = std::fabs(values[i]);
    std::vector<std::uint16_t> ucodes(values.size());
    const float sscale = packed::pack_unsigned(positive, ucodes);
    packed::unpack_unsigned(ucodes, sscale, back);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Compared on the roots, where the code steps are even. On the values themselves the step
      // grows with the size, and no single bound would fit.
      EXPECT_LE(std::fabs(std::sqrt(back[i]) - std::sqrt(positive[i])),
                sscale * 0.5f + std::sqrt(magnitude) * 1e-6f)
          << trial << " " << i;
    }
  }
}

// ---------------------------------------------------------------- shapes

GameShape exact_shape(std::uint8_t start, std::uint64_t h0, std::uint64_t h1) {
  // Streets count 0 flop, 1 turn, 2 river. On the flop 52 - 3 = 49 cards are still unseen, and
  // each later start has one fewer.
  GameShape s;
  s.start_street = start;
  s.live_count = 49 - start;
  s.hands = {h0, h1};
  return s;
}

// Each class list gives the block counts of one street, one entry per level of the chain: {600,
// 250} means a head store of 600 blocks and a second of 250.
GameShape abstract_shape(std::vector<std::uint64_t> turn_classes,
                         std::vector<std::uint64_t> river_classes, bool turn_exact) {
  GameShape s;
  s.start_street = 0;
  s.live_count = 49;
  s.hands = {500, 400};
  s.abstracted = true;
  s.turn_exact = turn_exact;
  s.turn_classes = std::move(turn_classes);
  s.river_classes = std::move(river_classes);
  // 30 buckets: 90 turn rows without turn_exact, the hand counts with it.
  s.turn_rows = turn_exact ? s.hands : std::array<std::uint64_t, 2>{90, 90};
  s.river_rows = {30, 30};
  return s;
}

struct LevelWant {
  std::uint64_t blocks;
  std::uint64_t rows;
};

struct ShapeCase {
  const char* name;
  GameShape shape;
  std::uint8_t street;
  std::uint8_t player;
  std::uint64_t actions;
  std::vector<LevelWant> levels;
  bool packed;
  bool bucketed;
  bool squared;
};

std::vector<ShapeCase> shape_cases() {
  const GameShape river = exact_shape(2, 1000, 900);
  const GameShape turn = exact_shape(1, 300, 200);
  const GameShape flop = exact_shape(0, 120, 80);
  const GameShape medium = abstract_shape({10}, {200}, false);
  const GameShape medium_turn_exact = abstract_shape({49}, {200}, true);
  const GameShape large = abstract_shape({49, 12}, {600, 250}, false);
  const GameShape large_turn_exact = abstract_shape({49, 12}, {600, 250}, true);
  const GameShape perfect = abstract_shape({49, 49, 12}, {2352, 600, 250}, false);
  // An exact game has blocks for the cards dealt since its start: 48 from a turn start, 49 x 49 =
  // 2,401 on the river from a flop start. In this table, exact games are packed unless they start
  // on the river, and abstracted ones only on an exact turn. That turn also keeps one store of 49
  // blocks where the class list had two levels. Only the shape with a single level per street and
  // no exact turn is squared.
  return {
      {"exact river, player 0", river, 2, 0, 1, {{1, 1000}}, false, false, false},
      {"exact river, player 1", river, 2, 1, 3, {{1, 900}}, false, false, false},
      {"exact turn on the turn", turn, 1, 0, 2, {{1, 300}}, true, false, false},
      {"exact turn on the river", turn, 2, 1, 2, {{48, 200}}, true, false, false},
      {"exact flop on the flop", flop, 0, 0, 3, {{1, 120}}, true, false, false},
      {"exact flop on the turn", flop, 1, 1, 3, {{49, 80}}, true, false, false},
      {"exact flop on the river", flop, 2, 0, 4, {{2401, 120}}, true, false, false},
      {"abstracted flop decision", medium, 0, 1, 3, {{1, 400}}, false, false, false},
      {"medium turn", medium, 1, 0, 3, {{10, 90}}, false, true, true},
      {"medium river", medium, 2, 0, 2, {{200, 30}}, false, true, true},
      {"medium turn, turn exact", medium_turn_exact, 1, 1, 3, {{49, 400}}, true, true, false},
      {"medium river, turn exact", medium_turn_exact, 2, 1, 3, {{200, 30}}, false, true, false},
      {"large turn", large, 1, 0, 2, {{49, 90}, {12, 90}}, false, true, false},
      {"large river", large, 2, 1, 2, {{600, 30}, {250, 30}}, false, true, false},
      {"large turn, turn exact", large_turn_exact, 1, 0, 2, {{49, 500}}, true, true, false},
      {"large river, turn exact", large_turn_exact, 2, 0, 2, {{600, 30}, {250, 30}}, false, true,
       false},
      {"perfect river", perfect, 2, 0, 3, {{2352, 30}, {600, 30}, {250, 30}}, false, true, false},
  };
}

// Counts just the regret and sum arrays with their scales, the part that store_bytes estimates;
// visits and locks are outside it.
std::uint64_t allocated_bytes(const Store& s) {
  if (s.packed) {
    return s.packed->regrets16.size() * 2 + s.packed->sums16.size() * 2 +
           s.packed->scales.size() * 4;
  }
  return (s.regrets.size() + s.sums.size()) * 4;
}

bool all_zero(const Store& s) {
  auto zero = [](const auto& v) {
    for (const auto x : v) {
      if (x != 0) return false;
    }
    return true;
  };
  if (s.packed) return zero(s.packed->regrets16) && zero(s.packed->sums16) && zero(s.packed->scales);
  return zero(s.regrets) && zero(s.sums) && zero(s.visits);
}

TEST(StoreShape, ChainsPerStreetAndLevel) {
  for (const ShapeCase& c : shape_cases()) {
    SCOPED_TRACE(c.name);
    const ChainBlocks chain = street_blocks(c.shape, c.street);
    ASSERT_EQ(chain.levels, c.levels.size());
    EXPECT_EQ(street_rows(c.shape, c.street, c.player), c.levels[0].rows);
    EXPECT_EQ(street_packed(c.shape, c.street), c.packed);

    Result<Store> made = Store::create(c.shape, c.street, c.player, c.actions);
    ASSERT_TRUE(made.ok()) << made.error();
    std::uint64_t bytes = 0;
    std::uint64_t level = 0;
    for (const Store* s = &*made; s != nullptr; s = s->next.get(), ++level) {
      SCOPED_TRACE(level);
      // Stops before c.levels is indexed past its end if the chain is too long; the count after
      // the loop catches one that is too short.
      ASSERT_LT(level, c.levels.size());
      EXPECT_EQ(chain.blocks[level], c.levels[level].blocks);
      EXPECT_EQ(s->level, level);
      EXPECT_EQ(s->blocks, c.levels[level].blocks);
      EXPECT_EQ(s->rows, c.levels[level].rows);
      EXPECT_EQ(s->actions, c.actions);
      EXPECT_EQ(s->block_len, c.actions * s->rows);
      EXPECT_EQ(s->is_packed(), c.packed);
      EXPECT_EQ(s->bucketed, c.bucketed);
      EXPECT_EQ(s->squared, c.squared);
      EXPECT_EQ(s->visits.size(), c.bucketed ? s->blocks : 0u);
      if (c.packed) {
        EXPECT_TRUE(s->regrets.empty() && s->sums.empty());
        EXPECT_EQ(s->packed->regrets16.size(), s->entries());
        EXPECT_EQ(s->packed->sums16.size(), s->entries());
        EXPECT_EQ(s->packed->scales.size(), 2 * s->blocks * s->actions);
      } else {
        EXPECT_EQ(s->regrets.size(), s->entries());
        EXPECT_EQ(s->sums.size(), s->entries());
      }
      EXPECT_TRUE(all_zero(*s));
      EXPECT_TRUE(s->row_locks.empty() && s->pins.empty());
      EXPECT_EQ(s->locked_rows, 0u);
      EXPECT_FALSE(s->aim.has_value());
      EXPECT_FALSE(s->locked);
      bytes += allocated_bytes(*s);
    }
    EXPECT_EQ(level, c.levels.size());
    // The estimate is exactly what the regret and sum arrays take.
    EXPECT_EQ(store_bytes(c.shape, c.street, c.player, c.actions), bytes);
  }
}

TEST(StoreShape, EstimateFigures) {
  struct Case {
    const char* name;
    GameShape shape;
    std::uint8_t street;
    std::uint8_t player;
    std::uint64_t actions;
    std::uint64_t bytes;
  };
  // The river check is 1,000 x (4 + 4) bytes. The turn decision is player 1's, with 1,000 hands:
  // 98 action rows make 392,000 bytes of codes and 784 of scales. Without rows the scales still
  // count, 48 x 3 x 8 = 1,152, but without actions nothing does.
  const std::vector<Case> cases = {
      // A one-action river decision over 1,000 hands in 32-bit floats.
      {"river check", exact_shape(2, 1000, 1000), 2, 0, 1, 8000},
      // 2,401 x 3 x 1,000 entries at 4 bytes plus 2,401 x 3 rows at 8.
      {"flop game, river decision", exact_shape(0, 1000, 10), 2, 0, 3, 28'812'000 + 57'624},
      {"flop game, turn decision", exact_shape(0, 10, 1000), 1, 1, 2, 49 * 2 * 1000 * 4 + 49 * 2 * 8},
      {"large river chain", abstract_shape({49, 12}, {600, 250}, false), 2, 0, 2,
       (600 + 250) * 2 * 30 * 8},
      {"no actions", exact_shape(0, 1000, 1000), 2, 0, 0, 0},
      {"no rows", exact_shape(1, 0, 1000), 2, 0, 3, 48 * 3 * 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store_bytes(c.shape, c.street, c.player, c.actions), c.bytes) << c.name;
  }
}

TEST(StoreShape, EstimateSaturates) {
  GameShape huge = exact_shape(0, std::uint64_t{1} << 40, 1);
  EXPECT_EQ(store_bytes(huge, 2, 0, std::uint64_t{1} << 30), kMax);
  // E = 2^62 fits; E x 4 does not.
  EXPECT_EQ(store_bytes(huge, 0, 0, std::uint64_t{1} << 22), kMax);
  // 2^60 entries at 4 bytes are 2^62, and 2^20 action rows at 8 bytes are 2^23, so the exact sum
  // still comes out.
  EXPECT_EQ(store_bytes(huge, 0, 0, std::uint64_t{1} << 20), (std::uint64_t{1} << 62) + (1 << 23));
  GameShape wide = abstract_shape({kMax, kMax}, {1, 1}, false);
  EXPECT_EQ(street_blocks(wide, 1).total(), kMax);
  EXPECT_EQ(store_bytes(wide, 1, 0, 1), kMax);

  EXPECT_EQ(saturating_add(kMax - 1, 1), kMax);
  EXPECT_EQ(saturating_add(kMax, 1), kMax);
  EXPECT_EQ(saturating_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32), kMax);
  EXPECT_EQ(saturating_mul(std::uint64_t{1} << 31, std::uint64_t{1} << 32), std::uint64_t{1} << 63);
  EXPECT_EQ(saturating_mul(0, kMax), 0u);
}

TEST(StoreCreate, ImpossibleSizesAreRefusedNotCrashed) {
  // The first count overflows when multiplied. The others fit in 64 bits but ask for 2^61 bytes
  // per array packed and 2^63 bytes per array in 32-bit form, which no allocation can meet. Each
  // must come back as an error value, not an exception or a crash.
  const std::vector<StoreLayout> layouts = {
      {kMax, 2, 3, false, false, false, 0},
      {std::uint64_t{1} << 40, std::uint64_t{1} << 20, 1, true, false, false, 0},
      {std::uint64_t{1} << 61, 1, 1, false, true, false, 0},
  };
  for (const StoreLayout& layout : layouts) {
    Result<Store> made = Store::create(layout);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), "There is not enough free memory to build this spot.");
  }
  GameShape huge = exact_shape(0, std::uint64_t{1} << 40, 1);
  Result<Store> chain = Store::create(huge, 2, 0, 1024);
  ASSERT_FALSE(chain.ok());
  EXPECT_EQ(chain.error(), "There is not enough free memory to build this spot.");
}

// ---------------------------------------------------------------- accessors

Store make(std::uint64_t blocks, std::uint64_t actions, std::uint64_t rows, bool packed_form) {
  Result<Store> made = Store::create(StoreLayout{blocks, actions, rows, packed_form, false, false, 0});
  PLO_CHECK(made.ok());
  return std::move(made).value();
}

TEST(StoreRows, WriteThenReadBothForms) {
  for (const bool packed_form : {false, true}) {
    SCOPED_TRACE(packed_form ? "packed" : "32-bit");
    Store s = make(3, 2, 4, packed_form);
    const std::vector<float> regrets = {3.0f, -1.5f, 0.0f, 0.75f};
    const std::vector<float> sums = {9.0f, 1.0f, 0.0f, 4.0f};
    s.write_regrets(1, 1, regrets);
    s.write_sums(1, 1, sums);

    std::vector<float> back(4);
    s.read_regrets(1, 1, back);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], regrets[i], 3.0f / 32767.0f);
    s.read_sums(1, 1, back);
    // The largest sum is 9, so a root step is 3 / 65,535; half of it shifts a value by at most
    // about 2 x 3 x 0.000023 = 0.00014.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], sums[i], 1e-3f);

    // Only block 1, action 1 changed: entries 1 x 8 + 1 x 4 to 15.
    std::vector<float> block(8);
    for (std::uint64_t b = 0; b < 3; ++b) {
      s.read_block_regrets(b, block);
      for (std::size_t i = 0; i < 8; ++i) {
        if (b == 1 && i >= 4) continue;
        EXPECT_EQ(block[i], 0.0f) << b << " " << i;
      }
    }
    if (packed_form) {
      EXPECT_EQ(s.regret_scale(1, 1), 3.0f / 32767.0f);
      EXPECT_EQ(s.sum_scale(1, 1), 3.0f / 65535.0f);
      EXPECT_EQ(s.packed->scales[s.regret_scale_index(1, 1)], 3.0f / 32767.0f);
      // Per block: the A regret scales, then the A sum scales.
      EXPECT_EQ(s.regret_scale_index(1, 1), 5u);
      // Two actions make four scales per block: 1 x 4 + 1 = 5 for the regret, and two further on,
      // 7, for the sum.
      EXPECT_EQ(s.sum_scale_index(1, 1), 7u);
      EXPECT_EQ(s.regret_codes(1, 1)[0], 32767);
      EXPECT_EQ(s.sum_codes(1, 1)[0], 65535);
    } else {
      EXPECT_EQ(s.regrets[12], 3.0f);
      EXPECT_EQ(s.regret_row(1, 1).data(), s.regrets.data() + 12);
      EXPECT_EQ(s.sum_row(1, 1)[3], 4.0f);
    }
  }
}

TEST(StoreRows, SetBlockEncodesEachActionRow) {
  Store s = make(2, 3, 2, true);
  const std::vector<float> regrets = {1.0f, -0.5f, 100.0f, 50.0f, 0.0f, 0.0f};
  const std::vector<float> sums = {4.0f, 1.0f, 0.0f, 0.0f, 16.0f, 16.0f};
  s.set_block(1, regrets, sums);

  // Each action row carries its own scale.
  EXPECT_EQ(s.regret_scale(1, 0), 1.0f / 32767.0f);
  // With one scale for the block, 1.0 beside 100 would get code 328 of 32,767 and lose most of its
  // precision.
  EXPECT_EQ(s.regret_scale(1, 1), 100.0f / 32767.0f);
  EXPECT_EQ(s.regret_scale(1, 2), 0.0f);
  EXPECT_EQ(s.sum_scale(1, 0), 2.0f / 65535.0f);
  EXPECT_EQ(s.sum_scale(1, 1), 0.0f);
  EXPECT_EQ(s.sum_scale(1, 2), 4.0f / 65535.0f);
  EXPECT_EQ(std::vector<std::int16_t>(s.packed->regrets16.begin() + 6, s.packed->regrets16.end()),
            (std::vector<std::int16_t>{32767, -16384, 32767, 16384, 0, 0}));
  for (std::uint64_t a = 0; a < 3; ++a) {
    EXPECT_EQ(s.regret_scale(0, a), 0.0f);
    EXPECT_EQ(s.sum_scale(0, a), 0.0f);
  }

  Store wide = make(2, 3, 2, false);
  wide.set_block(0, regrets, sums);
  EXPECT_EQ(std::vector<float>(wide.regrets.begin(), wide.regrets.begin() + 6), regrets);
  EXPECT_EQ(std::vector<float>(wide.sums.begin(), wide.sums.begin() + 6), sums);
  EXPECT_EQ(std::vector<float>(wide.sums.begin() + 6, wide.sums.end()), std::vector<float>(6, 0.0f));
}

// ---------------------------------------------------------------- widen

TEST(StoreWiden, DecodesEveryRowWithItsOwnScales) {
  Store s = make(2, 2, 3, true);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> code(-32767, 32767);
  for (auto& c : s.packed->regrets16) c = static_cast<std::int16_t>(code(rng));
  for (auto& c : s.packed->sums16) c = static_cast<std::uint16_t>(code(rng) + 32767);
  for (std::size_t i = 0; i < s.packed->scales.size(); ++i) {
    // A different scale for each row makes a mix-up of rows, or of regret and sum scales, visible.
    s.packed->scales[i] = 0.001f * static_cast<float>(i + 1);
  }
  // Copied because the packed arrays are gone once the store is widened.
  const packed::Arrays before = *s.packed;

  ASSERT_TRUE(s.widen().ok());
  ASSERT_FALSE(s.is_packed());
  ASSERT_EQ(s.regrets.size(), 12u);
  ASSERT_EQ(s.sums.size(), 12u);
  for (std::uint64_t b = 0; b < 2; ++b) {
    for (std::uint64_t a = 0; a < 2; ++a) {
      // Two actions: block b holds its regret scales at 4b and 4b + 1 and its sum scales at 4b + 2
      // and 4b + 3.
      const float rscale = before.scales[2 * b * 2 + a];
      const float sscale = before.scales[(2 * b + 1) * 2 + a];
      for (std::uint64_t r = 0; r < 3; ++r) {
        const std::size_t e = b * 6 + a * 3 + r;
        EXPECT_EQ(s.regrets[e], static_cast<float>(before.regrets16[e]) * rscale) << e;
        const float t = static_cast<float>(before.sums16[e]) * sscale;
        EXPECT_EQ(s.sums[e], t * t) << e;
      }
    }
  }
}

TEST(StoreWiden, LeavesThirtyTwoBitStoresAlone) {
  Store s = make(2, 2, 2, false);
  s.regrets[3] = -7.0f;
  s.sums[5] = 0.125f;
  const float* regrets_before = s.regrets.data();
  ASSERT_TRUE(s.widen().ok());
  EXPECT_FALSE(s.is_packed());
  EXPECT_EQ(s.regrets.data(), regrets_before);
  EXPECT_EQ(s.regrets[3], -7.0f);
  EXPECT_EQ(s.sums[5], 0.125f);
}

TEST(StoreWiden, KeepsRowLocksPinsAndTheRestOfTheChain) {
  // An exact turn is both packed and bucketed, so there is something to widen and visits to keep.
  GameShape shape = abstract_shape({49, 12}, {600, 250}, true);
  Result<Store> made = Store::create(shape, 1, 0, 2);
  ASSERT_TRUE(made.ok());
  Store& s = *made;
  ASSERT_TRUE(s.is_packed());
  s.visits[4] = 9;
  s.pins.push_back(BoardPins{42, {1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}});
  s.write_sums(3, 1, std::vector<float>(s.rows, 2.0f));
  ASSERT_TRUE(s.widen().ok());
  EXPECT_EQ(s.visits[4], 9u);
  ASSERT_EQ(s.pins.size(), 1u);
  EXPECT_EQ(s.pins[0].key, 42u);
  EXPECT_FLOAT_EQ(s.sum_row(3, 1)[0], 2.0f);
  EXPECT_EQ(s.next, nullptr);  // turn_exact keeps a single turn store
}

// ---------------------------------------------------------------- visits

TEST(StoreVisits, CountAtomically) {
  // Creation gives an unbucketed store no counters, so three are added by hand.
  Store s = make(1, 1, 1, false);
  s.visits.assign(3, 0);
  EXPECT_EQ(s.add_visit(2), 0u);
  EXPECT_EQ(s.add_visit(2), 1u);
  EXPECT_EQ(s.visit_count(2), 2u);
  EXPECT_EQ(s.visit_count(0), 0u);

  // 4 x 20,000 = 80,000 increments on one counter: separate reads and writes would lose some
  // whenever two threads overlap.
  constexpr int kThreads = 4;
  constexpr int kAdds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&s] {
      for (int i = 0; i < kAdds; ++i) s.add_visit(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(s.visit_count(1), static_cast<std::uint32_t>(kThreads * kAdds));
}

// ---------------------------------------------------------------- scratch

TEST(Scratch, ReusesZeroedBuffersPerThread) {
  // Kept past the lease only to compare addresses, never to read through it.
  const float* first = nullptr;
  {
    packed::Scratch a(100);
    ASSERT_EQ(a.size(), 100u);
    // Left dirty on purpose, so that the zeros seen in the second lease prove the clearing.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 1.0f;
    first = a.data();
  }
  const std::size_t resting = packed::scratch_pool_size();
  EXPECT_GE(resting, 1u);
  {
    // The same buffer comes back, shorter and zeroed: no new allocation.
    packed::Scratch b(60);
    EXPECT_EQ(b.data(), first);
    for (float x : b.span()) EXPECT_EQ(x, 0.0f);
    // A lease takes its buffer out of the pool and puts it back at the end of its scope.
    EXPECT_EQ(packed::scratch_pool_size(), resting - 1);
  }
  EXPECT_EQ(packed::scratch_pool_size(), resting);
}

// A buffer on lease is not in the pool, so a nested lease cannot share it and the outer contents
// survive.
TEST(Scratch, NestedLeasesGetTheirOwnBuffers) {
  packed::Scratch outer(8);
  outer[0] = 5.0f;
  {
    packed::Scratch inner(8);
    EXPECT_NE(inner.data(), outer.data());
    inner[0] = 6.0f;
  }
  EXPECT_EQ(outer[0], 5.0f);
}

// A fresh thread starts with an empty pool and keeps its one returned buffer to itself; this
// thread's pool must not notice.
TEST(Scratch, ThreadsHaveSeparatePools) {
  const std::size_t here = packed::scratch_pool_size();
  std::size_t there_before = 99;
  std::size_t there_after = 99;
  std::thread t([&] {
    there_before = packed::scratch_pool_size();
    { packed::Scratch s(4); }
    there_after = packed::scratch_pool_size();
  });
  t.join();
  EXPECT_EQ(there_before, 0u);
  EXPECT_EQ(there_after, 1u);
  EXPECT_EQ(packed::scratch_pool_size(), here);
}

// ---------------------------------------------------------------- invariants

TEST(StoreDeath, OutOfRangeAndWrongFormStop) {
  // This style runs the death test in a freshly started process instead of continuing from a bare
  // fork, which matters since this test binary uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Store wide = make(2, 2, 3, false);
  Store narrow = make(2, 2, 3, true);
  std::vector<float> row(3);
  EXPECT_DEATH(wide.regret_row(2, 0), "");
  EXPECT_DEATH(wide.regret_row(0, 2), "");
  // Codes exist only in packed form and float rows only in 32-bit form; asking for the wrong one
  // stops.
  EXPECT_DEATH(wide.regret_codes(0, 0), "");
  EXPECT_DEATH(narrow.regret_row(0, 0), "");
  // The target must cover the whole row: two slots for three entries stop.
  EXPECT_DEATH(narrow.read_regrets(0, 0, std::span(row).first(2)), "");
  EXPECT_DEATH(wide.visit_count(0), "");
  // The buffer belongs to the pool of the thread that leased it, so releasing the lease on another
  // thread stops the process.
  EXPECT_DEATH(
      {
        auto lease = std::make_unique<packed::Scratch>(4);
        std::thread([&lease] { lease.reset(); }).join();
      },
      "");
}

}  // namespace
}  // namespace plo
