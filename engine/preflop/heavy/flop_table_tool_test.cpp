// The flop table generator end to end: the tool writes three flops, the
// reader reads them back, and the entries hold the identities every exact
// table must.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/cards.h"
#include "preflop/tables.h"

namespace plo::preflop {
namespace {

Flop flop_of(const char* text) {
  Result<std::vector<Card>> c = parse_cards(text);
  return {(*c)[0], (*c)[1], (*c)[2]};
}

TEST(FlopTableTool, WritesAFileTheReaderAccepts) {
  const std::string path = "/tmp/quorvanta-flop-table-test-" + std::to_string(getpid()) + ".bin";
  const std::string command = std::string(QUORVANTA_FLOP_TABLE_TOOL) + " " + path + " --flops 2d2h2c,KsAsQs,8d2c7h";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Result<FlopTable> t = FlopTable::load(path);
  std::remove(path.c_str());
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(t->flops.size(), 3u);
  EXPECT_FALSE(t->complete());
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);

  // Mean percentile over all hands is exactly one half on every flop:
  // C(49,2) C(47,4) = C(49,4) C(45,2) runout-hand pairs, each runout's
  // midranks averaging 1/2.
  for (const Flop& f : t->flops) {
    EXPECT_EQ(canonical_flop(f.data()).first, f);
    double sum = 0;
    const std::size_t base = static_cast<std::size_t>(&f - t->flops.data()) * kFlopHands;
    for (std::uint32_t p = 0; p < kFlopHands; ++p) sum += t->entries[base + p][0] / 65535.0;
    EXPECT_NEAR(sum / kFlopHands, 0.5, 1e-5);
  }

  // Quad deuces with an ace on 2c2d2h: ties only the hands holding 2s and an ace.
  const Flop deuces = flop_of("2c2d2h");
  const Card quads[4] = {make_card(0, 3), make_card(12, 0), make_card(12, 1), make_card(12, 2)};
  EXPECT_NEAR(t->get(deuces.data(), quads).first, 0.989, 0.002);

  // Any card order and suit image of a listed flop reads the same entries.
  for (const char* text : {"2c2d2h", "AsKsQs", "7h8d2c"}) {
    const Flop f = flop_of(text);
    for (int trial = 0; trial < 50; ++trial) {
      Card hand[4];
      CardSet used = card_bit(f[0]) | card_bit(f[1]) | card_bit(f[2]);
      std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(trial + 1);
      for (Card& c : hand) {
        do {
          x ^= x >> 31;
          x *= 0xBF58476D1CE4E5B9ull;
          c = static_cast<Card>(x % 52);
        } while (used & card_bit(c));
        used |= card_bit(c);
      }
      const auto want = t->get(f.data(), hand);
      for (const SuitPermutation& p : suit_permutations()) {
        const Card g[3] = {permute_card(f[1], p), permute_card(f[2], p), permute_card(f[0], p)};
        const Card h[4] = {permute_card(hand[2], p), permute_card(hand[0], p), permute_card(hand[3], p),
                           permute_card(hand[1], p)};
        ASSERT_EQ(t->get(g, h), want) << text;
      }
    }
  }
}

}  // namespace
}  // namespace plo::preflop
