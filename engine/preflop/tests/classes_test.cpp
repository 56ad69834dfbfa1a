/*
 * Checks the split of all four-card hands into classes that suit permutations cannot leave. The
 * tests go from the tables' own consistency to hand numbering, known class numbers and suit
 * images. They only read the fixture's tables, so none depends on another having run.
 */
#include "preflop/classes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/cards.h"
#include "preflop/showdown.h"
#include "preflop/tests/fixture.h"

namespace plo::preflop {
namespace {

const Classes& table() { return testing::classes(); }
Hand4 hand_of(const char* text) { return testing::hand(text); }

TEST(Classes, SizesAndCountsByEnumeration) {
  const Classes& c = table();
  ASSERT_EQ(c.hands.size(), kHandCount);
  ASSERT_EQ(c.class_size.size(), kClassCount);
  int by_size[25] = {};
  std::uint64_t total = 0;
  for (std::uint32_t k = 0; k < kClassCount; ++k) {
    // Must stop the test before the tally below, whose slots end at 24; four suits have only 4! =
    // 24 permutations.
    ASSERT_LE(c.class_size[k], 24u);
    ++by_size[c.class_size[k]];
    total += c.class_size[k];
    ASSERT_EQ(c.members[k].size(), c.class_size[k]);
    ASSERT_EQ(c.first[k], c.members[k].front());
    ASSERT_TRUE(std::is_sorted(c.members[k].begin(), c.members[k].end()));
    // Since class_of gives one class per hand, this also shows that no hand sits in two classes.
    for (std::uint32_t h : c.members[k]) ASSERT_EQ(c.class_of[h], k);
  }
  EXPECT_EQ(total, kHandCount);
  // 13 x 1 + 871 x 4 + 156 x 6 + 8,593 x 12 + 6,799 x 24 = 270,725 hands, which leaves no room for
  // another size.
  EXPECT_EQ(by_size[1], 13);
  EXPECT_EQ(by_size[4], 871);
  EXPECT_EQ(by_size[6], 156);
  EXPECT_EQ(by_size[12], 8593);
  EXPECT_EQ(by_size[24], 6799);
}

TEST(Classes, HandIndexIsColexPlace) {
  const Classes& c = table();
  for (std::uint32_t i = 0; i < kHandCount; i += 997) ASSERT_EQ(hand_index(c.hands[i]), i);
  EXPECT_EQ(c.hands[0], (Hand4{0, 1, 2, 3}));
  EXPECT_EQ(c.hands[kHandCount - 1], (Hand4{48, 49, 50, 51}));
}

TEST(Classes, KnownClasses) {
  const Classes& c = table();
  struct Case {
    const char* first;
    std::uint32_t id;
    std::uint32_t size;
  };
  const Case cases[] = {{"2c2d2h2s", 0, 1},  {"2c2d2h3c", 1, 12}, {"2d2h2s3c", 2, 4},
                        {"2c2d3c3d", 3, 6},  {"2c2h3c3d", 4, 24}};
  for (const Case& k : cases) {
    EXPECT_EQ(c.first[k.id], hand_index(hand_of(k.first))) << k.first;
    EXPECT_EQ(c.class_size[k.id], k.size) << k.first;
  }
  const std::uint32_t aakk = hand_index(hand_of("AsAhKsKh"));
  // Kh Ks Ah As are cards 46, 47, 50, 51: 46 + C(47, 2) + C(50, 3) + C(51, 4) = 270,627.
  EXPECT_EQ(aakk, 270627u);
  EXPECT_EQ(c.class_of[aakk], 16371);
  // Aces and kings share two suits, chosen in C(4, 2) = 6 ways; with no suit shared the hand falls
  // in class 16406.
  EXPECT_EQ(c.class_size[16371], 6u);
  EXPECT_EQ(c.class_of[hand_index(hand_of("AcAdKcKd"))], 16371);
  EXPECT_EQ(c.class_of[hand_index(hand_of("AsAhKdKc"))], 16406);
  const std::uint32_t low = hand_index(hand_of("2c3d7h8s"));
  EXPECT_EQ(c.class_of[low], 1050);
  EXPECT_EQ(c.class_size[1050], 24u);
  EXPECT_EQ(c.class_of[kHandCount - 1], kClassCount - 1);
}

TEST(Classes, SuitImagesStayInTheClass) {
  const Classes& c = table();
  for (std::uint32_t i = 0; i < kHandCount; i += 331) {
    for (const SuitPermutation& p : suit_permutations()) {
      Hand4 h{permute_card(c.hands[i][0], p), permute_card(c.hands[i][1], p), permute_card(c.hands[i][2], p),
              permute_card(c.hands[i][3], p)};
      // A permutation can break the ascending card order that the colex index is built on.
      std::sort(h.begin(), h.end());
      ASSERT_EQ(c.class_of[hand_index(h)], c.class_of[i]);
    }
  }
}

TEST(Classes, ComboPairsOfTheFirstHand) {
  const Classes& c = table();
  const std::vector<ComboPairs> pairs = combo_pairs(c.hands);
  ASSERT_EQ(pairs.size(), kHandCount);
  // Pairs run 01, 02, 03, 12, 13, 23, but in colex 12 comes before 03, hence 3 ahead of 2.
  EXPECT_EQ(pairs[0], (ComboPairs{0, 1, 3, 2, 4, 5}));
}

}  // namespace
}  // namespace plo::preflop
