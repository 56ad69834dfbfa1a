/*
 * Groups four-card hands that differ only by a relabelling of suits. The build lists the hands in
 * colex order, reduces each to a key that all its relabelled forms share, and numbers the classes
 * in the order their keys first turn up. That order makes the numbering repeatable, so neither the
 * loops nor the key may change. The finished table is shared for as long as some caller holds it.
 */
#include "preflop/classes.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace plo::preflop {

const std::array<SuitPermutation, 24>& suit_permutations() {
  static const std::array<SuitPermutation, 24> table = [] {
    std::array<SuitPermutation, 24> out{};
    SuitPermutation p{0, 1, 2, 3};
    int i = 0;
    do out[i++] = p;
    while (std::next_permutation(p.begin(), p.end()));
    return out;
  }();
  return table;
}

namespace {

// Smallest packing (smallest card in the top byte) of the sorted images.
std::uint32_t canonical_key(const Hand4& h) {
  std::uint32_t best = 0xFFFFFFFFu;
  for (const SuitPermutation& p : suit_permutations()) {
    Hand4 s{permute_card(h[0], p), permute_card(h[1], p), permute_card(h[2], p), permute_card(h[3], p)};
    // Relabelling can put two cards of one rank out of order: {0, 1, 2, 4} with the first two
    // suits swapped gives 1, 0, 2, 5.
    std::sort(s.begin(), s.end());
    const std::uint32_t key = std::uint32_t{s[0]} << 24 | std::uint32_t{s[1]} << 16 | std::uint32_t{s[2]} << 8 | s[3];
    best = std::min(best, key);
  }
  return best;
}

}  // namespace

Classes Classes::build() {
  Classes c;
  c.hands.reserve(kHandCount);
  // With the highest card outermost, each hand lands at its own hand_index: {0, 1, 2, 3} at 0, {0,
  // 1, 2, 4} at 1.
  for (int c3 = 3; c3 < kCardCount; ++c3)
    for (int c2 = 2; c2 < c3; ++c2)
      for (int c1 = 1; c1 < c2; ++c1)
        for (int c0 = 0; c0 < c1; ++c0)
          c.hands.push_back(Hand4{static_cast<Card>(c0), static_cast<Card>(c1), static_cast<Card>(c2),
                                  static_cast<Card>(c3)});
  PLO_CHECK(c.hands.size() == kHandCount);

  std::unordered_map<std::uint32_t, std::uint16_t> ids;
  ids.reserve(kClassCount);
  c.class_of.reserve(kHandCount);
  c.class_size.reserve(kClassCount);
  c.first.reserve(kClassCount);
  c.members.reserve(kClassCount);
  for (std::uint32_t i = 0; i < kHandCount; ++i) {
    const std::uint32_t key = canonical_key(c.hands[i]);
    auto [it, fresh] = ids.try_emplace(key, static_cast<std::uint16_t>(c.class_size.size()));
    if (fresh) {
      PLO_CHECK(c.class_size.size() < kClassCount);
      c.class_size.push_back(0);
      // Hands come in ascending order, so the first one seen is the lowest member.
      c.first.push_back(i);
      c.members.emplace_back();
    }
    const std::uint16_t id = it->second;
    ++c.class_size[id];
    c.members[id].push_back(i);
    c.class_of.push_back(id);
  }
  PLO_CHECK(c.class_size.size() == kClassCount);
  return c;
}

// One class table for every solver alive at the same time: it takes seconds
// to build and never changes.
std::shared_ptr<const Classes> shared_classes() {
  static std::mutex mutex;
  // Weak, so the table is freed with its last user and rebuilt on the next call.
  static std::weak_ptr<const Classes> held;
  // Held through the build, so callers arriving together wait for one table instead of each
  // building their own.
  std::lock_guard<std::mutex> lock(mutex);
  if (std::shared_ptr<const Classes> c = held.lock()) return c;
  auto c = std::make_shared<const Classes>(Classes::build());
  held = c;
  return c;
}

}  // namespace plo::preflop
